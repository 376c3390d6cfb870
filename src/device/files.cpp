/*
 * Maps file numbers to disk files and to one serial link, and turns each refusal into an error
 * stop. Numbers 1 to 15 index the open disk files, and number 1 goes to the link instead while one
 * is open, so printing, reading and closing test for the link first. Opening looks a name up in
 * the current directory, then for picture and palette names in the asset directory. Written data
 * reaches its target name only through closeFile; any other end of an output file discards it.
 */
#include "device/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "device/error_stop.h"
#include "text/ascii_case.h"

namespace riverlink::device {

namespace fs = std::filesystem;
using text::equalsIgnoringCase;

namespace {

constexpr int kLastFileNumber = 15;
constexpr std::uint8_t kEndOfText = 26;  // ends a file read in input mode

// Hands the name back so that the check can wrap an argument, as in pathForWriting.
std::string_view checkedName(std::string_view name, std::string_view operation) {
  if (!isPlainFileName(name)) errorStop(errors::kBadFileName, operation);
  return name;
}

// What the operating system refused, in the words of the PC.
[[noreturn]] void systemFailure(int error, std::string_view operation) {
  errorStop(os::fileFailureWords(error), operation);
}

}  // namespace

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

// Only the last extension counts, in any letter case: "A.PIC" passes, "a.pic.bak" does not.
bool isAssetName(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = name.substr(dot);
  return equalsIgnoringCase(extension, ".pic") || equalsIgnoringCase(extension, ".pal");
}

// A disk file. Output goes to a temporary file beside the target, renamed over it on close, so
// a write that fails never leaves the old file half overwritten.
struct Files::DiskFile {
  int fd = -1;
  FileMode mode = FileMode::input;
  fs::path target, temporary;

  // Cleans up whatever is still owned, so an error stop between opening and renaming leaves no
  // temporary file behind. closeFile resets both fields once it has dealt with them itself.
  ~DiskFile() {
    if (fd >= 0) ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
  }
};

Files::Files(fs::path currentDirectory, fs::path assetDirectory, std::array<SerialPort*, 4> ports)
    : currentDirectory_(std::move(currentDirectory)),
      assetDirectory_(std::move(assetDirectory)),
      ports_(ports) {}

// Defined here because DiskFile is incomplete in the header, and the map's unique_ptr needs the
// whole type to delete it.
Files::~Files() = default;

// The current directory wins, so a user's own picture hides the installed one of the same name.
std::optional<fs::path> Files::findForReading(std::string_view name) const {
  checkedName(name, "openFile");
  if (auto found = os::findIgnoringCase(currentDirectory_, name)) return found;
  if (isAssetName(name)) return os::findIgnoringCase(assetDirectory_, name);
  return std::nullopt;
}

bool Files::isReadable(std::string_view name) const {
  auto path = findForReading(name);
  return path && ::access(path->c_str(), R_OK) == 0;
}

fs::path Files::pathForWriting(std::string_view name) const {
  // An existing file whose name differs only in case is the one replaced, so no second spelling
  // appears beside it.
  if (auto existing = os::findIgnoringCase(currentDirectory_, checkedName(name, "openFile")))
    return *existing;
  return currentDirectory_ / fs::path(std::string(name));
}

void Files::openFile(std::string_view name, FileMode mode, int number) {
  constexpr std::string_view op = "openFile";
  if (number < 1 || number > kLastFileNumber) errorStop(errors::kBadFileNameOrNumber, op);
  // File 1 can be a disk file or the link but not both; openSerial makes the matching test.
  if (disk_.count(number) || (number == 1 && link_)) errorStop(errors::kFileAlreadyOpen, op);
  auto file = std::make_unique<DiskFile>();
  file->mode = mode;
  if (mode == FileMode::output) {
    file->target = pathForWriting(name);
    // The temporary file shares the target's folder because rename cannot move a file across file
    // systems.
    std::string pattern =
        (currentDirectory_ / ("." + file->target.filename().string() + ".XXXXXX")).string();
    file->fd = ::mkstemp(pattern.data());
    if (file->fd < 0) systemFailure(errno, op);
    // Set only after mkstemp succeeds, when the pattern holds the real name; until then the
    // destructor has nothing to unlink.
    file->temporary = pattern;
    ::fchmod(file->fd, 0644);
  } else {
    // A missing file is never created here: an empty file in the user's folder would hide the
    // installed one for good.
    auto path = findForReading(name);
    if (!path) errorStop(errors::kFileNotFound, op);
    file->fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) {
      // The file can vanish between the lookup and the open.
      if (errno == ENOENT) errorStop(errors::kFileNotFound, op);
      systemFailure(errno, op);
    }
  }
  disk_[number] = std::move(file);
}

void Files::openSerial(std::string_view port) {
  constexpr std::string_view op = "openSerial";
  if (port.size() != 1 || port[0] < '1' || port[0] > '4') errorStop(errors::kBadFileName, op);
  if (link_ || disk_.count(1)) errorStop(errors::kFileAlreadyOpen, op);
  SerialPort* chosen = ports_[static_cast<std::size_t>(port[0] - '1')];
  if (!chosen) errorStop(errors::kDeviceUnavailable, op);
  chosen->open();
  link_ = chosen;
}

Files::DiskFile& Files::diskFile(int number, std::string_view operation) {
  auto it = disk_.find(number);
  if (it == disk_.end()) errorStop(errors::kBadFileNameOrNumber, operation);
  return *it->second;
}

void Files::printToFile(int number, std::string_view text, bool lineEnd) {
  constexpr std::string_view op = "printToFile";
  if (number == 1 && link_) return link_->serialSend(text, lineEnd);
  DiskFile& file = diskFile(number, op);
  if (file.mode != FileMode::output) errorStop(errors::kBadFileMode, op);
  std::string bytes(text);
  if (lineEnd) bytes += "\r\n";
  // write may accept only part of the bytes, so the loop resumes at `done`; accepting none counts
  // as a full disk.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) systemFailure(n < 0 ? errno : ENOSPC, op);
    done += static_cast<std::size_t>(n);
  }
}

std::string Files::readBytes(int number, std::size_t n) {
  constexpr std::string_view op = "readBytes";
  if (number == 1 && link_) return link_->serialReadBytes(n).value_or("");
  DiskFile& file = diskFile(number, op);
  if (file.mode == FileMode::output) errorStop(errors::kBadFileMode, op);
  std::string bytes(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(file.fd, bytes.data() + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) systemFailure(errno, op);
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  bytes.resize(got);
  // With n = 10 and 4 bytes left, a binary read returns the 4, while an input read stops.
  if (file.mode == FileMode::input) {
    // In a text read the end-of-text byte counts as the end of the file.
    bool endOfText = bytes.find(static_cast<char>(kEndOfText)) != std::string::npos;
    if (endOfText || got < n) errorStop(errors::kInputPastEnd, op);
  }
  return bytes;
}

void Files::closeFile(int number) {
  constexpr std::string_view op = "closeFile";
  if (number == 1 && link_) {
    SerialPort* port = link_;
    link_ = nullptr;
    return port->close();
  }
  auto it = disk_.find(number);
  if (it == disk_.end()) errorStop(errors::kBadFileNameOrNumber, op);
  // Taken out of the map before the steps that can fail, so the number is free even after an error
  // stop and closeAllFiles makes progress on each pass.
  std::unique_ptr<DiskFile> file = std::move(it->second);
  disk_.erase(it);
  if (file->mode != FileMode::output) return;
  int fd = std::exchange(file->fd, -1);
  // The data is flushed before the rename, so a crash cannot leave the target name on contents
  // that never reached the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) systemFailure(errno, op);
  if (::rename(file->temporary.c_str(), file->target.c_str()) != 0) systemFailure(errno, op);
  file->temporary.clear();
}

void Files::closeAllFiles() {
  if (link_) closeFile(1);
  while (!disk_.empty()) closeFile(disk_.begin()->first);
}

void Files::abandonAllFiles() {
  // Destroying the entries unlinks their temporary files without renaming them, and comes first so
  // that trouble on the link cannot prevent it.
  disk_.clear();
  if (link_) {
    SerialPort* port = std::exchange(link_, nullptr);
    try {
      port->close();
    } catch (const ErrorStop&) {
      // The system is already stopping; a modem that will not take its last bytes is no news.
    } catch (const WindowClosed&) {
      // The window is gone, and with it every wait of the host: the end waits for nothing more.
    }
    // Reached after a normal close and after either exception caught above.
    port->abandon();
  }
}

}  // namespace riverlink::device
