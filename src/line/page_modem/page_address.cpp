/*
 * Decides whether a dialled number means the program that served the page, and builds the
 * WebSocket address for a call.
 */
#include "line/page_modem/page_address.h"

#include "hayes/call_code.h"

namespace riverlink::line::page_modem {

namespace {

// The host part of host:port, the brackets of an IPv6 address removed.
std::string_view hostPart(std::string_view address) {
  // "[::1]:2400" gives "::1" and "myhost:2400" gives "myhost"; without a closing bracket the text
  // is returned whole.
  if (address.starts_with('[')) {
    auto end = address.find(']');
    return end == std::string_view::npos ? address : address.substr(1, end - 1);
  }
  return address.substr(0, address.rfind(':'));
}

}  // namespace

std::optional<std::string> pageNumber(std::string_view number, std::string_view pageHost,
                                      std::string_view pageCode) {
  if (pageHost.empty()) return std::nullopt;
  if (number.empty() || number == pageHost || number == hostPart(pageHost)) {
    // A code that does not parse is left out, and the host is called without one.
    auto code = hayes::parseCallCode(pageCode);
    return std::string(pageHost) + (code ? "/" + code->letters() : std::string());
  }
  return std::nullopt;
}

std::string callUrl(std::string_view host, int port) {
  std::string url = "ws://";
  const bool v6 = host.find(':') != std::string_view::npos;
  if (v6) url += '[';
  url += host;
  if (v6) url += ']';
  url += ":" + std::to_string(port) + "/call";
  return url;
}

}  // namespace riverlink::line::page_modem
