// What the prompt rows (or the game's message bar) say while a call that can come back is down:
// the same words from the desktop's modem and the page's.
#pragma once

#include <string>
#include <vector>

#include "hayes/hayes_interpreter.h"

namespace riverlink::hayes {

// `attempt`: the dial being made again; 0 on the side that waits for the caller to come back.
std::vector<std::string> droppedCallRows(int attempt);

// Once the call is over, how it ended; `dialled`: this side made the call.
std::vector<std::string> endedCallRows(CallEnd end, bool dialled);

}  // namespace riverlink::hayes
