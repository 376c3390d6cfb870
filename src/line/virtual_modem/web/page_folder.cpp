#include "line/virtual_modem/web/page_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "os/unique_fd.h"

namespace riverlink::line::virtual_modem::web {

namespace {

// Larger than any page file; a file beyond it is not served.
constexpr off_t kMaxFileBytes = 64 << 20;

// What was read of each file, and when the file was so: a request for an unchanged file costs a
// look at its size and time, not a read.
struct Known {
  off_t size;
  timespec time;
  PageFile file;
};
using Cache = std::map<std::string, Known, std::less<>>;

std::optional<PageFile> readPageFile(const std::filesystem::path& folder, std::string_view name,
                                     Cache& cache) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') {
    return std::nullopt;
  }
  std::filesystem::path path = folder / std::string(name);
  os::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size > kMaxFileBytes) {
    cache.erase(std::string(name));
    return std::nullopt;
  }
  auto known = cache.find(name);
  if (known != cache.end() && known->second.size == status.st_size &&
      known->second.time.tv_sec == status.st_mtim.tv_sec &&
      known->second.time.tv_nsec == status.st_mtim.tv_nsec) {
    return known->second.file;
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
    if (n <= 0) return std::nullopt;  // changed under us: served on the next request
    done += static_cast<std::size_t>(n);
  }
  char version[64];
  std::snprintf(version, sizeof version, "%llx-%llx-%lx",
                static_cast<unsigned long long>(status.st_size),
                static_cast<unsigned long long>(status.st_mtim.tv_sec),
                static_cast<long>(status.st_mtim.tv_nsec));
  PageFile page{std::make_shared<const std::string>(std::move(bytes)), version};
  cache.insert_or_assign(std::string(name), Known{status.st_size, status.st_mtim, page});
  return page;
}

}  // namespace

PageFiles pageFolder(std::filesystem::path folder) {
  if (folder.empty()) return {};
  return [folder = std::move(folder), cache = std::make_shared<Cache>()](std::string_view name) {
    return readPageFile(folder, name, *cache);
  };
}

}  // namespace riverlink::line::virtual_modem::web
