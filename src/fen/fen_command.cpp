#include "fen/fen_command.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "app/folders.h"
#include "device/error_stop.h"
#include "device/files.h"
#include "record/fen_notation.h"
#include "record/game_record.h"
#include "record/grid_position.h"
#include "record/pgn_reader.h"
#include "riverlink_version.h"
#include "saves/saved_game_file.h"

namespace riverlink::fen {

namespace fs = std::filesystem;

namespace {

constexpr int kRefused = 2;
constexpr std::size_t kMaxDescription = 40;

struct Request {
  std::optional<std::string> slot, description, dir, game, move, letters;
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
                                         : name == "--game"        ? &request.game
                                         : name == "--move"        ? &request.move
                                         : name == "--letters"     ? &request.letters
                                                                   : nullptr;
    if (!target) return Refusal{"unknown option " + record::inQuotes(argument)};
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

std::optional<Refusal> checkSlot(const Request& request) {
  const std::string& slot = *request.slot;
  if (slot.size() != 1 || slot[0] < '0' || slot[0] > '9') {
    return Refusal{"bad slot " + record::inQuotes(slot) + ": give a slot from 0 to 9"};
  }
  return checkDescription(request.description.value_or(""));
}

// The position into the slot, after every check has passed.
int writePosition(const Request& request, game::Grid grid, bool blackToMove,
                  const std::string& description, std::ostream& err) {
  auto folder = targetFolder(request.dir);
  if (auto* refusal = std::get_if<Refusal>(&folder)) return refuse(err, refusal->message);
  char slot = (*request.slot)[0];
  // The trays as the next redraw would make them anyway.
  game::refillTrays(grid);
  const auto& path = std::get<fs::path>(folder);
  try {
    device::Files files(path, path, {nullptr, nullptr});
    saves::writeSavedGame(files, slot, description, grid);
  } catch (const device::ErrorStop& stop) {
    return refuse(err, "cannot write " + (path / saves::savedGameName(slot)).string() + ": " +
                           std::string(stop.text()));
  }
  if (blackToMove) {
    err << "riverlink-fen: note: black was to move; a saved game does not record whose turn "
           "it is\n";
  }
  return 0;
}

int writeSlot(const Request& request, std::ostream& err) {
  if (auto refusal = checkSlot(request)) return refuse(err, refusal->message);
  if (request.positional.empty()) return refuse(err, "--write needs a FEN position");
  // A FEN typed without quotes arrives as several words.
  std::string text;
  for (auto word : request.positional) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  auto parsed = record::parseFen(text);
  if (auto* error = std::get_if<record::FenError>(&parsed)) return refuse(err, error->message);
  const auto& position = std::get<record::FenPosition>(parsed);
  return writePosition(request, position.grid, position.blackToMove,
                       request.description.value_or(""), err);
}

int printFile(std::string_view name, record::PieceLetters letters, std::ostream& out,
              std::ostream& err) {
  fs::path path{std::string(name)};
  std::error_code error;
  if (!fs::exists(path, error)) return refuse(err, record::inQuotes(name) + " does not exist");
  if (!fs::is_regular_file(path, error))
    return refuse(err, record::inQuotes(name) + " is not a file");
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::optional<std::array<std::uint8_t, saves::kCellCount>> cells;
  try {
    device::Files files(folder, folder, {nullptr, nullptr});
    if (!files.isReadable(path.filename().string()))
      return refuse(err, "cannot read " + record::inQuotes(name));
    cells = saves::readSavedCells(files, path.filename().string());
  } catch (const device::ErrorStop& stop) {
    return refuse(err, "cannot read " + record::inQuotes(name) + ": " + std::string(stop.text()));
  }
  if (!cells) {
    return refuse(err, record::inQuotes(name) +
                           " is no saved game: it ends before the 117 cells after its first line");
  }
  game::Grid grid;
  saves::storeCellBytes(grid, *cells);
  auto text = record::formatFen(grid, false, letters);
  out << text.fen << "\n";
  if (!text.oddCells.empty()) {
    auto odd = text.oddCells;
    std::sort(odd.begin(), odd.end(), [](const record::OddCell& a, const record::OddCell& b) {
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

bool isRecordName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string end(name.substr(name.size() - 4));
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".pgn";
}

// A whole number from 0 to `most`, as typed.
std::optional<std::size_t> countIn(std::string_view text, std::size_t most) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

// Reads the record file game by game, giving each to `take` with its number; the file is
// never held whole, nor more than the game being read.
std::optional<Refusal> readRecordFile(
    std::string_view name, bool& cut,
    const std::function<void(std::size_t, const record::RecordGame&)>& take) {
  fs::path path{std::string(name)};
  std::error_code error;
  if (!fs::exists(path, error)) return Refusal{record::inQuotes(name) + " does not exist"};
  if (!fs::is_regular_file(path, error)) return Refusal{record::inQuotes(name) + " is not a file"};
  auto size = fs::file_size(path, error);
  if (error) return Refusal{"cannot read " + record::inQuotes(name) + ": " + error.message()};
  if (size > record::kMaxRecordSize) {
    return Refusal{record::inQuotes(name) + " has " + std::to_string(size) +
                   " bytes; a game record has at most " + std::to_string(record::kMaxRecordSize)};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refusal{"cannot read " + record::inQuotes(name)};
  // Up to the size found above: a record still being written may grow meanwhile.
  std::size_t left = size;
  bool failed = false;
  record::RecordReader reader(
      [&](char* buffer, std::size_t wanted) -> std::size_t {
        in.read(buffer, static_cast<std::streamsize>(std::min(wanted, left)));
        auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0 && left > 0 && in.bad()) failed = true;
        left -= got;
        return got;
      },
      true);
  for (std::size_t k = 1; const auto* game = reader.next(); ++k) take(k, *game);
  if (failed) return Refusal{"cannot read " + record::inQuotes(name)};
  if (const auto& failure = reader.error()) {
    return Refusal{record::inQuotes(name) + " is no game record that can be replayed: " +
                   (failure->line ? "line " + std::to_string(failure->line) + ": " : "") +
                   failure->message};
  }
  cut = reader.lastEntryCut();
  return std::nullopt;
}

std::string sideToMove(const record::Position& position) {
  return position.toMove == record::Side::red ? "red to move" : "black to move";
}

void listGame(std::size_t number, const record::RecordGame& game, record::PieceLetters letters,
              std::ostream& out) {
  // Put together without the heap: a record may hold millions of empty games. "Game ", ": " and
  // " moves from " around two numbers of at most 20 digits fill 59 bytes; each part is bounded
  // by the room left all the same, so that no part can write past the end.
  std::array<char, 64> head;
  char* at = head.data();
  char* const end = head.data() + head.size();
  auto text = [&](std::string_view t) {
    at = std::copy_n(t.data(), std::min<std::size_t>(t.size(), end - at), at);
  };
  auto count = [&](std::size_t n) { at = std::to_chars(at, end, n).ptr; };
  text("Game ");
  count(number);
  text(": ");
  count(game.moves.size());
  text(game.moves.size() == 1 ? " move from " : " moves from ");
  out.write(head.data(), at - head.data());
  if (game.start == record::startingPosition())
    out << "the starting position\n";
  else
    out << record::fenOf(game.start, letters) << "\n";
  auto comment = game.comments.begin();
  auto commentsAfter = [&](std::size_t moves) {
    for (; comment != game.comments.end() && comment->afterMoves == moves; ++comment)
      out << "          {" << record::escapeComment(comment->text) << "}\n";
  };
  record::Position position = game.start;
  commentsAfter(0);
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    out << "  move " << i + 1 << (i + 1 < 10 ? "  " : " ")
        << (position.toMove == record::Side::red ? "red   " : "black ")
        << record::iccsText(game.moves[i]) << "\n";
    record::makeMove(position, game.moves[i]);
    commentsAfter(i + 1);
  }
  if (game.commentsLeftOut > 0) {
    out << "          (" << game.commentsLeftOut << " more comments, not shown: a game shows "
        << record::kMaxCommentsKept << ")\n";
  }
}

std::optional<record::PieceLetters> lettersOf(const Request& request) {
  if (!request.letters || *request.letters == "nb") return record::PieceLetters::nb;
  if (*request.letters == "he") return record::PieceLetters::he;
  return std::nullopt;
}

int recordCommand(const Request& request, std::ostream& out, std::ostream& err) {
  if (request.positional.size() != 1) {
    return refuse(err, "give one game record, such as games/2026-12-21_20-15-00.pgn");
  }
  if (request.move && !request.game) return refuse(err, "--move goes with --game");
  if ((request.slot || request.description || request.dir) && !request.game) {
    return refuse(err, "--write with a game record needs --game (and --move)");
  }
  if (request.slot) {
    if (auto refusal = checkSlot(request)) return refuse(err, refusal->message);
  }
  if ((request.description || request.dir) && !request.slot) {
    return refuse(err, "--description and --dir go with --write (see riverlink-fen --help)");
  }
  auto letters = lettersOf(request).value_or(record::PieceLetters::nb);
  std::string_view name = request.positional[0];
  bool cut = false;
  // The whole record is read before anything is printed: a damaged one prints nothing. The
  // game asked for is kept on the way; a listing reads the file a second time.
  std::optional<std::size_t> k;
  if (request.game) k = countIn(*request.game, std::numeric_limits<std::uint32_t>::max());
  std::size_t games = 0;
  std::optional<record::RecordGame> chosen;
  auto refusal = readRecordFile(name, cut, [&](std::size_t number, const record::RecordGame& game) {
    games = number;
    if (k && number == *k) chosen = game;
  });
  if (refusal) return refuse(err, refusal->message);
  if (cut) {
    err << "riverlink-fen: note: " << record::inQuotes(name)
        << " ends in the middle of an entry, as a record cut off by a crash does; that entry is "
           "left out\n";
  }
  if (!request.game) {
    refusal = readRecordFile(name, cut, [&](std::size_t number, const record::RecordGame& game) {
      if (number <= games) listGame(number, game, letters, out);
    });
    if (refusal) return refuse(err, refusal->message);
    return 0;
  }
  if (!k || !chosen) {
    return refuse(err, "bad game " + record::inQuotes(*request.game) +
                           ": the record has games 1 to " + std::to_string(games));
  }
  const auto& game = *chosen;
  std::size_t moves = game.moves.size();
  if (request.move) {
    auto n = countIn(*request.move, moves);
    if (!n) {
      return refuse(err, "bad move " + record::inQuotes(*request.move) + ": game " + *request.game +
                             " has moves 0 (its start) to " + std::to_string(moves));
    }
    moves = *n;
  }
  record::Position position = game.positionAfter(moves);
  if (!request.slot) {
    out << record::fenOf(position, letters) << "\n";
    return 0;
  }
  game::Grid grid;
  record::placePosition(grid, position);
  std::string description =
      request.description.value_or("Game " + std::to_string(*k) + ", move " +
                                   std::to_string(moves) + ", " + sideToMove(position));
  return writePosition(request, grid, position.toMove == record::Side::black, description, err);
}

}  // namespace

std::string fenUsageText() {
  return "Usage: riverlink-fen [--letters nb|he] FILE\n"
         "       riverlink-fen --write SLOT [--description TEXT] [--dir DIR] FEN\n"
         "       riverlink-fen [--letters nb|he] RECORD.pgn\n"
         "       riverlink-fen RECORD.pgn --game K [--move N] [--letters nb|he] [--write SLOT "
         "...]\n"
         "Xiangqi FEN for Riverlink's saved games and game records. Red is the left side, in\n"
         "capitals. FEN is printed with N for the horse and B for the elephant, as engines\n"
         "write it; the game records' FEN tags have H and E, as XBoard reads it. Both are read.\n"
         "\n"
         "  FILE                print the board of a saved game file (such as CC0.SAV) as FEN\n"
         "  --write SLOT        write the FEN position into save slot SLOT (0 to 9), to be\n"
         "                      loaded in the game with F3\n"
         "  RECORD.pgn          list the games of a game record with their moves and comments\n"
         "  --game K            game K of the record: print the FEN after its move N, or with\n"
         "                      --write put that position into a save slot\n"
         "  --move N            the move of game K (0 its start; default: its last move)\n"
         "  --description TEXT  the slot's description: up to 40 characters, codes 32 to 126\n"
         "                      (default: empty; from a record, the game and move)\n"
         "  --dir DIR           the game's folder of saved games\n"
         "                      (default: $XDG_DATA_HOME/riverlink)\n"
         "  --letters LL        the horse and elephant letters of the FEN printed: nb (N and\n"
         "                      B, the default) or he (H and E, as XBoard's xiangqi mode)\n"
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
  if (!lettersOf(request)) {
    return refuse(err, "bad letters " + record::inQuotes(*request.letters) +
                           ": give nb (horse N, elephant B) or he (horse H, elephant E)");
  }
  bool recordGiven = request.game || request.move ||
                     (request.positional.size() == 1 && isRecordName(request.positional[0]));
  if (recordGiven) return recordCommand(request, out, err);
  if (request.slot) return writeSlot(request, err);
  if (request.description || request.dir) {
    return refuse(err, "--description and --dir go with --write (see riverlink-fen --help)");
  }
  if (request.positional.size() != 1) {
    return refuse(err, "give one saved game file, or --write SLOT FEN (see riverlink-fen --help)");
  }
  return printFile(request.positional[0], *lettersOf(request), out, err);
}

}  // namespace riverlink::fen
