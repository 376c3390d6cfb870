// The single error path of the emulated PC: an operation that meets an error condition calls
// errorStop, which unwinds to the top of the system where the error report is shown.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "os/dos_files.h"

namespace riverlink::device {

// The error texts the system shows, each exactly as the user reads it.
namespace errors {
inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kFileNotFound = os::kFileNotFound;
inline constexpr std::string_view kBadFileMode = "Bad file mode";
inline constexpr std::string_view kFileAlreadyOpen = "File already open";
inline constexpr std::string_view kBadFileName = "Bad file name";
inline constexpr std::string_view kDeviceUnavailable = "Device unavailable";
inline constexpr std::string_view kBadFileNameOrNumber = "Bad file name or number";
inline constexpr std::string_view kInputPastEnd = "Input past end of file";
inline constexpr std::string_view kDeviceTimeout = "Device timeout";
inline constexpr std::string_view kBufferOverflow = "Communication-buffer overflow";
// What the operating system refused, in DOS's words (os/dos_files.h).
inline constexpr std::string_view kDeviceIoError = os::kDeviceIoError;
inline constexpr std::string_view kDiskFull = os::kDiskFull;
inline constexpr std::string_view kPermissionDenied = os::kPermissionDenied;
}  // namespace errors

class ErrorStop : public std::runtime_error {
 public:
  // `operation` names the device operation that stopped; it becomes the report's code location.
  ErrorStop(std::string_view text, std::string_view operation)
      : std::runtime_error(std::string(text)), operation_(operation) {}
  std::string_view text() const { return what(); }
  std::string_view operation() const { return operation_; }

 private:
  std::string operation_;
};

// The user closed the window: the program ends cleanly from wherever it was waiting.
class WindowClosed : public std::exception {
 public:
  const char* what() const noexcept override { return "window closed"; }
};

[[noreturn]] inline void errorStop(std::string_view text, std::string_view operation) {
  throw ErrorStop(text, operation);
}

}  // namespace riverlink::device
