// The command line of riverlink-modem.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace riverlink::modem {

struct ModemOptions {
  std::optional<std::filesystem::path> link;    // a symbolic link to make to the pseudo-terminal
  int port = 2400;                              // the TCP port ATS0=n answers on
  std::optional<std::filesystem::path> dir;     // the folder of phonebook.txt
  bool portMapping = true;                      // --no-port-mapping leaves the home router alone
  bool callCode = true;                         // --no-call-code lets any caller ring
  std::optional<std::filesystem::path> engine;  // the UCI engine that answers ENGINE
  bool help = false;
  bool version = false;
};

struct ModemUsageError {
  std::string message;
};

std::variant<ModemOptions, ModemUsageError> parseModemOptions(
    std::span<const std::string_view> arguments);
std::string modemUsageText();

}  // namespace riverlink::modem
