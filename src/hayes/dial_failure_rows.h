// What a dial that got no call came to, in the words of the DIAL rows: the same on the
// desktop's modem and the page's.
#pragma once

#include <string>
#include <vector>

#include "hayes/hayes_interpreter.h"

namespace riverlink::hayes {

// Which address families the dial got as far as trying; the page cannot tell, so none.
struct FamiliesTried {
  bool ipv4 = false;
  bool ipv6 = false;
};

// Two rows: the reason, and what the player can do about it. `target` is host:port as dialled.
std::vector<std::string> dialFailedRows(const std::string& target, DialFailure failure,
                                        FamiliesTried tried = {});

}  // namespace riverlink::hayes
