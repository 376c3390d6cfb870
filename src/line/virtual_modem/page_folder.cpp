/*
 * Hands out a callback that looks a page file up by name in one folder and reads it whole from
 * disk at each request. An empty folder path gives an empty PageFiles instead.
 */
#include "line/virtual_modem/page_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem {

namespace {

// Larger than any page file; a file beyond it is not served.
constexpr off_t kMaxFileBytes = 64 << 20;

std::optional<PageFile> readPageFile(const std::filesystem::path& folder, std::string_view name) {
  // Without a slash the name stays one path component, and the leading dot check also refuses
  // "..".
  if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') {
    return std::nullopt;
  }
  std::filesystem::path path = folder / std::string(name);
  // O_NONBLOCK keeps the open from waiting on a FIFO, and fstat then checks the very file that is
  // read.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size > kMaxFileBytes) {
    return std::nullopt;
  }
  PageFile page;
  page.bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < page.bytes.size()) {
    ssize_t n = ::read(file.get(), page.bytes.data() + done, page.bytes.size() - done);
    if (n <= 0) return std::nullopt;  // changed under us: served on the next request
    done += static_cast<std::size_t>(n);
  }
  char version[64];
  // Size 4096 changed at second 16 and nanosecond 255 gives "1000-10-ff".
  std::snprintf(version, sizeof version, "%llx-%llx-%lx",
                static_cast<unsigned long long>(status.st_size),
                static_cast<unsigned long long>(status.st_mtim.tv_sec),
                static_cast<long>(status.st_mtim.tv_nsec));
  page.version = version;
  return page;
}

}  // namespace

PageFiles pageFolder(std::filesystem::path folder) {
  if (folder.empty()) return {};
  return [folder = std::move(folder)](std::string_view name) { return readPageFile(folder, name); };
}

}  // namespace riverlink::line::virtual_modem
