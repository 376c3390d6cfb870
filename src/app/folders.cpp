/*
 * Works out two folders from the environment and the running program's own path, without creating
 * either or checking that it exists.
 */
#include "app/folders.h"

#include <cstdlib>
#include <system_error>

namespace riverlink::app {

namespace fs = std::filesystem;

std::optional<fs::path> defaultDataFolder() {
  // An XDG_DATA_HOME that is not absolute is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return fs::path(xdg) / "riverlink";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "share" / "riverlink";
  }
  return std::nullopt;
}

fs::path assetFolder() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) executable = fs::current_path() / "riverlink";
  // /usr/bin/riverlink gives /usr/bin/../share/riverlink, which normalising as text alone turns
  // into /usr/share/riverlink.
  return (executable.parent_path() / ".." / "share" / "riverlink").lexically_normal();
}

}  // namespace riverlink::app
