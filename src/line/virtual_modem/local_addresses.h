// This computer's own addresses, for a friend on the same network when no router opens a port.
#pragma once

#include <string>
#include <vector>

namespace riverlink::line::virtual_modem {

// The IPv4 addresses of the interfaces that are up, loopback left out, in the system's order.
std::vector<std::string> localAddresses();

}  // namespace riverlink::line::virtual_modem
