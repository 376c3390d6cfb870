#include "device/files.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "device/error_stop.h"

namespace riverlink::device {

namespace fs = std::filesystem;

namespace {

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// DOS file names ignore case: "A1.PIC" names a1.pic. An exact match wins over others.
std::optional<fs::path> findInFolder(const fs::path& folder, std::string_view name) {
  std::error_code error;
  fs::path exact = folder / fs::path(std::string(name));
  if (fs::is_regular_file(exact, error)) return exact;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (equalsIgnoringCase(it->path().filename().string(), name) && it->is_regular_file(error)) {
      return it->path();
    }
  }
  return std::nullopt;
}

std::string_view checkedName(std::string_view name) {
  if (!isPlainFileName(name)) errorStop(errors::kBadFileName, "openFile");
  return name;
}

}  // namespace

bool isAssetName(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = name.substr(dot);
  return equalsIgnoringCase(extension, ".pic") || equalsIgnoringCase(extension, ".pal");
}

Files::Files(fs::path currentDirectory, fs::path assetDirectory)
    : currentDirectory_(std::move(currentDirectory)), assetDirectory_(std::move(assetDirectory)) {}

std::optional<fs::path> Files::findForReading(std::string_view name) const {
  checkedName(name);
  if (auto found = findInFolder(currentDirectory_, name)) return found;
  if (isAssetName(name)) return findInFolder(assetDirectory_, name);
  return std::nullopt;
}

fs::path Files::pathForWriting(std::string_view name) const {
  if (auto existing = findInFolder(currentDirectory_, checkedName(name))) return *existing;
  return currentDirectory_ / fs::path(std::string(name));
}

}  // namespace riverlink::device
