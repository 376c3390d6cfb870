#include "fen/fen_command.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "app/folders.h"
#include "device/error_stop.h"
#include "device/files.h"
#include "fen/fen_notation.h"
#include "saves/saved_game_file.h"

namespace riverlink::fen {

namespace fs = std::filesystem;

namespace {

constexpr int kRefused = 2;
constexpr std::size_t kMaxDescription = 40;

struct Request {
  std::optional<std::string> slot, description, dir;
  std::vector<std::string_view> positional;
  bool help = false, version = false;
};

struct Refusal {
  std::string message;
};

std::variant<Request, Refusal> parseArguments(std::span<const std::string_view> arguments) {
  Request request;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "-h" && !optionsEnded) argument = "--help";
    if (optionsEnded || !argument.starts_with("--") || argument == "--") {
      if (argument == "--" && !optionsEnded) {
        optionsEnded = true;
      } else {
        request.positional.push_back(argument);
      }
      continue;
    }
    std::string_view name = argument;
    std::optional<std::string_view> value;
    if (auto eq = argument.find('='); eq != std::string_view::npos) {
      name = argument.substr(0, eq);
      value = argument.substr(eq + 1);
    }
    if (name == "--help" || name == "--version") {
      if (value) return Refusal{"option " + std::string(name) + " takes no value"};
      (name == "--help" ? request.help : request.version) = true;
      continue;
    }
    std::optional<std::string>* target = name == "--write"         ? &request.slot
                                         : name == "--description" ? &request.description
                                         : name == "--dir"         ? &request.dir
                                                                   : nullptr;
    if (!target) return Refusal{"unknown option " + inQuotes(argument)};
    if (!value) {
      if (i + 1 == arguments.size())
        return Refusal{"option " + std::string(name) + " needs a value"};
      value = arguments[++i];
    }
    *target = std::string(*value);
  }
  return request;
}

std::optional<Refusal> checkDescription(std::string_view text) {
  if (text.size() > kMaxDescription) {
    return Refusal{"the description has " + std::to_string(text.size()) +
                   " characters; it may have at most 40"};
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto code = static_cast<unsigned char>(text[i]);
    if (code < 32 || code > 126) {
      return Refusal{"character " + std::to_string(i + 1) + " of the description has code " +
                     std::to_string(code) + "; only codes 32 to 126 can be saved"};
    }
  }
  return std::nullopt;
}

// The folder to write into: --dir as given, which must exist, or the game's own data folder,
// made when missing as the game makes it.
std::variant<fs::path, Refusal> targetFolder(const std::optional<std::string>& dir) {
  std::error_code error;
  if (!dir) {
    auto folder = app::defaultDataFolder();
    if (!folder) return Refusal{"no data folder: set HOME or XDG_DATA_HOME, or give --dir"};
    fs::create_directories(*folder, error);
    if (error)
      return Refusal{"cannot make the folder " + folder->string() + ": " + error.message()};
    return *folder;
  }
  if (dir->empty()) return Refusal{"option --dir needs a folder"};
  if (!fs::is_directory(*dir, error)) return Refusal{"the folder " + *dir + " does not exist"};
  return fs::path(*dir);
}

int refuse(std::ostream& err, const std::string& message) {
  err << "riverlink-fen: " << message << "\n";
  return kRefused;
}

int writeSlot(const Request& request, std::ostream& err) {
  const std::string& slot = *request.slot;
  if (slot.size() != 1 || slot[0] < '0' || slot[0] > '9') {
    return refuse(err, "bad slot " + inQuotes(slot) + ": give a slot from 0 to 9");
  }
  std::string description = request.description.value_or("");
  if (auto refusal = checkDescription(description)) return refuse(err, refusal->message);
  if (request.positional.empty()) return refuse(err, "--write needs a FEN position");
  // A FEN typed without quotes arrives as several words.
  std::string text;
  for (auto word : request.positional) text += (text.empty() ? "" : " ") + std::string(word);
  auto parsed = parseFen(text);
  if (auto* error = std::get_if<FenError>(&parsed)) return refuse(err, error->message);
  auto folder = targetFolder(request.dir);
  if (auto* refusal = std::get_if<Refusal>(&folder)) return refuse(err, refusal->message);

  auto position = std::get<FenPosition>(parsed);
  // The trays as the next redraw would make them anyway.
  game::refillTrays(position.grid);
  const auto& path = std::get<fs::path>(folder);
  try {
    device::Files files(path, path, {nullptr, nullptr});
    saves::writeSavedGame(files, slot[0], description, position.grid);
  } catch (const device::ErrorStop& stop) {
    return refuse(err, "cannot write " + (path / saves::savedGameName(slot[0])).string() + ": " +
                           std::string(stop.text()));
  }
  if (position.blackToMove) {
    err << "riverlink-fen: note: black was to move; a saved game does not record whose turn "
           "it is\n";
  }
  return 0;
}

int printFile(std::string_view name, std::ostream& out, std::ostream& err) {
  fs::path path{std::string(name)};
  std::error_code error;
  if (!fs::exists(path, error)) return refuse(err, inQuotes(name) + " does not exist");
  if (!fs::is_regular_file(path, error)) return refuse(err, inQuotes(name) + " is not a file");
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::optional<std::array<std::uint8_t, saves::kCellCount>> cells;
  try {
    device::Files files(folder, folder, {nullptr, nullptr});
    if (!files.isReadable(path.filename().string()))
      return refuse(err, "cannot read " + inQuotes(name));
    cells = saves::readSavedCells(files, path.filename().string());
  } catch (const device::ErrorStop& stop) {
    return refuse(err, "cannot read " + inQuotes(name) + ": " + std::string(stop.text()));
  }
  if (!cells) {
    return refuse(err, inQuotes(name) +
                           " is no saved game: it ends before the 117 cells after its first line");
  }
  game::Grid grid;
  saves::storeCellBytes(grid, *cells);
  auto text = formatFen(grid);
  out << text.fen << "\n";
  if (!text.oddCells.empty()) {
    auto odd = text.oddCells;
    std::sort(odd.begin(), odd.end(), [](const OddCell& a, const OddCell& b) {
      return std::pair(a.column, a.row) < std::pair(b.column, b.row);
    });
    err << "riverlink-fen: " << name << ": codes that are no piece, shown as empty, in cells"
        << " (column, row):";
    for (const auto& cell : odd)
      err << " (" << cell.column << ", " << cell.row << ") " << cell.code;
    err << "\n";
  }
  return 0;
}

}  // namespace

std::string fenUsageText() {
  return "Usage: riverlink-fen FILE\n"
         "       riverlink-fen --write SLOT [--description TEXT] [--dir DIR] FEN\n"
         "Xiangqi FEN for Riverlink's saved games. Red is the left side, in capitals.\n"
         "\n"
         "  FILE                print the board of a saved game file (such as CC0.SAV) as FEN\n"
         "  --write SLOT        write the FEN position into save slot SLOT (0 to 9), to be\n"
         "                      loaded in the game with F3\n"
         "  --description TEXT  the slot's description: up to 40 characters, codes 32 to 126\n"
         "                      (default: empty)\n"
         "  --dir DIR           the game's folder of saved games\n"
         "                      (default: $XDG_DATA_HOME/riverlink)\n"
         "  --help              show this help and exit\n"
         "  --version           show the version and exit\n"
         "\n"
         "Refusals end with exit status 2, one line on standard error and nothing written.\n";
}

int runFenCommand(std::span<const std::string_view> arguments, std::ostream& out,
                  std::ostream& err) {
  auto parsed = parseArguments(arguments);
  if (auto* refusal = std::get_if<Refusal>(&parsed)) {
    return refuse(err, refusal->message + " (see riverlink-fen --help)");
  }
  const auto& request = std::get<Request>(parsed);
  if (request.help) {
    out << fenUsageText();
    return 0;
  }
  if (request.version) {
    out << "riverlink-fen " << RIVERLINK_VERSION << "\n";
    return 0;
  }
  if (request.slot) return writeSlot(request, err);
  if (request.description || request.dir) {
    return refuse(err, "--description and --dir go with --write (see riverlink-fen --help)");
  }
  if (request.positional.size() != 1) {
    return refuse(err, "give one saved game file, or --write SLOT FEN (see riverlink-fen --help)");
  }
  return printFile(request.positional[0], out, err);
}

}  // namespace riverlink::fen
