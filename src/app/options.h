// The command line of riverlink.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace riverlink::app {

// What sits behind a serial port: the built-in modem (listening on tcpPort when it answers)
// or a serial device.
struct LineChoice {
  enum class Kind { modem, device };
  Kind kind = Kind::modem;
  int tcpPort = 0;
  std::filesystem::path devicePath;
  friend bool operator==(const LineChoice&, const LineChoice&) = default;
};

struct Options {
  std::optional<std::filesystem::path> dir;
  std::optional<int> scale;
  bool fullscreen = false;
  bool mute = false;
  bool portMapping = true;  // the built-in modems open their answer port on the home router
  bool callCode = true;     // --no-call-code: any caller of the built-in modems rings
  // The UCI engine that answers the built-in modem's ENGINE numbers; empty for the usual one.
  std::optional<std::filesystem::path> engine;
  LineChoice com1{LineChoice::Kind::modem, 2400, {}};
  LineChoice com2{LineChoice::Kind::modem, 2401, {}};
  LineChoice com3{LineChoice::Kind::modem, 2402, {}};
  LineChoice com4{LineChoice::Kind::modem, 2403, {}};
  LineChoice* port(int number);  // the line of serial port 1 to 4, or none
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string message;
};

std::variant<Options, UsageError> parseOptions(std::span<const std::string_view> arguments);
std::string usageText();

}  // namespace riverlink::app
