#include "fen/save_slot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/folders.h"
#include "os/dos_files.h"
#include "os/unique_fd.h"

namespace riverlink::fen {

namespace fs = std::filesystem;
using saved_game::savedGameName;

namespace {

constexpr std::size_t kMaxDescription = 40;

// What the operating system refused, in the words the game's file service uses.
std::string failureText(int error) {
  return std::string(os::fileFailureWords(error));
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

// The file the game writes for `name`: one of that name in any letter case, as DOS file names
// ignore case (an exact match first), or else a new one.
fs::path pathForWriting(const fs::path& folder, std::string_view name) {
  return os::findIgnoringCase(folder, name).value_or(folder / fs::path(std::string(name)));
}

// A new file beside its target, removed again unless it has been renamed over it.
struct TemporaryFile {
  int fd = -1;
  std::string path;
  ~TemporaryFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// The bytes into the slot's file in `folder`: into a temporary file first, which replaces the
// old file only once it is complete. Why not, when it fails.
std::optional<std::string> writeSlotFile(const fs::path& folder, char slot,
                                         std::string_view bytes) {
  fs::path target = pathForWriting(folder, savedGameName(slot));
  TemporaryFile file;
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  file.fd = ::mkstemp(pattern.data());
  if (file.fd < 0) return failureText(errno);
  file.path = pattern;
  ::fchmod(file.fd, 0644);
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failureText(n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  int fd = std::exchange(file.fd, -1);
  if (::fsync(fd) != 0) {
    int error = errno;
    ::close(fd);
    return failureText(error);
  }
  if (::close(fd) != 0) return failureText(errno);
  if (::rename(file.path.c_str(), target.c_str()) != 0) return failureText(errno);
  file.path.clear();
  return std::nullopt;
}

}  // namespace

std::optional<Refusal> checkSlot(const Request& request) {
  const std::string& slot = *request.slot;
  if (slot.size() != 1 || slot[0] < '0' || slot[0] > '9') {
    return Refusal{"bad slot " + record::inQuotes(slot) + ": give a slot from 0 to 9"};
  }
  return checkDescription(request.description.value_or(""));
}

int writePosition(const Request& request, game::Grid grid, bool blackToMove,
                  const std::string& description, std::ostream& err) {
  auto folder = targetFolder(request.dir);
  if (auto* refusal = std::get_if<Refusal>(&folder)) return refuse(err, refusal->message);
  char slot = (*request.slot)[0];
  // The trays as the next redraw would make them anyway.
  game::refillTrays(grid);
  const auto& path = std::get<fs::path>(folder);
  auto bytes = saved_game::savedGameBytes(description, saved_game::cellBytes(grid));
  if (auto failure = writeSlotFile(path, slot, bytes)) {
    return refuse(err, "cannot write " + (path / savedGameName(slot)).string() + ": " + *failure);
  }
  if (blackToMove) {
    err << "riverlink-fen: note: black was to move; a saved game does not record whose turn "
           "it is\n";
  }
  return 0;
}

std::variant<saved_game::Cells, Refusal> readSavedGameFile(std::string_view name) {
  fs::path path{std::string(name)};
  std::error_code error;
  if (!fs::exists(path, error)) return Refusal{record::inQuotes(name) + " does not exist"};
  if (!fs::is_regular_file(path, error)) return Refusal{record::inQuotes(name) + " is not a file"};
  if (::access(path.c_str(), R_OK) != 0) return Refusal{"cannot read " + record::inQuotes(name)};
  auto cannotRead = [&](const std::string& reason) {
    return Refusal{"cannot read " + record::inQuotes(name) + ": " + reason};
  };
  os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return cannotRead(errno == ENOENT ? std::string(os::kFileNotFound) : failureText(errno));
  int readError = 0;
  saved_game::SavedGameReader reader([&](char* buffer, std::size_t size) -> std::size_t {
    for (;;) {
      ssize_t n = ::read(fd.get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) {
        readError = errno;
        return 0;
      }
    }
  });
  auto cells = reader.cells();
  if (readError) return cannotRead(failureText(readError));
  if (!cells) {
    return Refusal{record::inQuotes(name) +
                   " is no saved game: it ends before the 117 cells after its first line"};
  }
  return *cells;
}

}  // namespace riverlink::fen
