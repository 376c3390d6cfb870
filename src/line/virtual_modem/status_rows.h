// The built-in modem's state in words for the player: at most two rows of at most 80 characters,
// for the menu's empty prompt rows, the standalone modem's terminal and its ATI8 answer.
#pragma once

#include <string>
#include <vector>

#include "line/virtual_modem/modem_status.h"

namespace riverlink::line::virtual_modem {

inline constexpr std::size_t kStatusRowWidth = 80;

// What a friend dials to reach `host` on `port`: host:port, an IPv6 address in brackets.
std::string dialAddress(const std::string& host, int port);
// The same address for a browser: the waiting modem serves the page there.
std::string pageLink(const std::string& host, int port);

// Nothing while the modem is idle or in a call.
std::vector<std::string> statusRows(const ModemStatus& status);

}  // namespace riverlink::line::virtual_modem
