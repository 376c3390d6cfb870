// The built-in modem's state in words for the player: at most two rows of at most 80 characters,
// for the menu's empty prompt rows, the standalone modem's terminal and its ATI8 answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "line/virtual_modem/status/modem_status.h"

namespace riverlink::line::virtual_modem::status {

inline constexpr std::size_t kStatusRowWidth = 80;

// Nothing while the modem is idle or in a call; once a call is over, how it ended.
std::vector<std::string> statusRows(const ModemStatus& status);

// While the modem waits: the address to give the friend in digits alone, for diallers that take
// nothing else ("In digits alone: 203000113007 2400 012345678"); none for an IPv6 address.
std::optional<std::string> digitsRow(const ModemStatus& status);

}  // namespace riverlink::line::virtual_modem::status
