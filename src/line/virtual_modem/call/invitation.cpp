/*
 * Builds the texts for reaching a waiting player from one host, port and optional code; the
 * address and the link share endpoint, so both bracket IPv6 alike, while the digits form splits
 * the host itself and gives nullopt when that fails.
 */
#include "line/virtual_modem/call/invitation.h"

#include <charconv>

namespace riverlink::line::virtual_modem::call {

namespace {

std::string endpoint(std::string_view host, int port) {
  // A colon marks an IPv6 literal; the brackets keep its colons apart from the one before the
  // port.
  const bool v6 = host.find(':') != std::string_view::npos;
  std::string text = v6 ? "[" + std::string(host) + "]" : std::string(host);
  return text + ":" + std::to_string(port);
}

}  // namespace

std::string dialAddressText(std::string_view host, int port,
                            const std::optional<hayes::CallCode>& code) {
  std::string text = endpoint(host, port);
  if (code) text += "/" + code->letters();
  return text;
}

std::string pageLinkText(std::string_view host, int port,
                         const std::optional<hayes::CallCode>& code) {
  // The code goes in the fragment, which a browser never sends: the page reads it itself.
  return "http://" + endpoint(host, port) + "/" + (code ? "#" + code->letters() : std::string());
}

std::optional<std::string> dialDigitsText(std::string_view host, int port,
                                          const std::optional<hayes::CallCode>& code) {
  std::string digits;
  std::string_view rest = host;
  for (int group = 0; group < 4; ++group) {
    auto dot = rest.find('.');
    // The last group takes all that is left, so a fifth one fails below: 1.2.3.4.5 leaves "4.5",
    // where the parse stops at the dot.
    std::string_view part = rest.substr(0, group < 3 ? dot : std::string_view::npos);
    if ((group < 3 && dot == std::string_view::npos) || part.empty() || part.size() > 3) {
      return std::nullopt;
    }
    int value = -1;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size() || value > 255) {
      return std::nullopt;
    }
    digits += std::string(3 - std::to_string(value).size(), '0') + std::to_string(value);
    rest = group < 3 ? rest.substr(dot + 1) : std::string_view{};
  }
  digits += " " + std::to_string(port);
  if (code) digits += " " + code->digits();
  return digits;
}

}  // namespace riverlink::line::virtual_modem::call
