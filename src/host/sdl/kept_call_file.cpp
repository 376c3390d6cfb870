#include "host/sdl/kept_call_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "os/unique_fd.h"

namespace riverlink::host::sdl {

namespace {

void tell(const std::filesystem::path& file, int error) {
  std::cerr << "riverlink: cannot keep the call in " << file.string() << ": "
            << std::strerror(error) << "\n";
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void writeKeptCallFile(const std::filesystem::path& file, const std::string& note) {
  if (file.empty()) return;
  if (note.empty()) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) tell(file, errno);
    return;
  }
  // mkstemp makes the file for its user alone (0600), beside the target so the rename is one.
  std::string pattern = file.string() + ".XXXXXX";
  os::UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) return tell(file, errno);
  // No fsync: the note is for a program that was killed, not for a machine that lost power,
  // and it is written at every move.
  bool written = writeAll(fd.get(), note + "\n");
  int error = errno;
  fd.reset();
  if (!written || ::rename(pattern.c_str(), file.c_str()) != 0) {
    if (written) error = errno;
    ::unlink(pattern.c_str());
    tell(file, error);
  }
}

std::string readKeptCallFile(const std::filesystem::path& file) {
  if (file.empty()) return {};
  os::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat about {};
  if (!fd || ::fstat(fd.get(), &about) != 0 || !S_ISREG(about.st_mode)) return {};
  std::string note(kLongestKeptNote + 1, '\0');
  std::size_t got = 0;
  while (got < note.size()) {
    ssize_t n = ::read(fd.get(), note.data() + got, note.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kLongestKeptNote) return {};
  note.resize(got);
  if (note.ends_with('\n')) note.pop_back();
  return note;
}

}  // namespace riverlink::host::sdl
