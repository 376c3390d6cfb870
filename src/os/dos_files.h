// The operating system's files as DOS showed them to the system: a name in any letter case names
// the file, and every failure comes out as one of DOS's few words, exactly as the user reads them.
#pragma once

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "text/ascii_case.h"

namespace riverlink::os {

inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kDeviceIoError = "Device I/O error";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kPermissionDenied = "Permission denied";

// What the operating system refused with `error` (an errno value), in DOS's words.
constexpr std::string_view fileFailureWords(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    default:
      return kDeviceIoError;
  }
}

// The file `name` names in `folder`: "A1.PIC" names a1.pic, and an exact match wins over others.
inline std::optional<std::filesystem::path> findIgnoringCase(const std::filesystem::path& folder,
                                                             std::string_view name) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path exact = folder / fs::path(std::string(name));
  if (fs::is_regular_file(exact, error)) return exact;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (text::equalsIgnoringCase(it->path().filename().string(), name) &&
        it->is_regular_file(error)) {
      return it->path();
    }
  }
  return std::nullopt;
}

}  // namespace riverlink::os
