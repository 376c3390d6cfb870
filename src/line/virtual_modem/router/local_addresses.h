// This computer's own addresses, for a friend on the same network when no router opens a port,
// and the IPv6 one a friend anywhere can call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "line/virtual_modem/router/global_ipv6.h"

namespace riverlink::line::virtual_modem::router {

// The IPv4 addresses of the interfaces that are up, loopback left out, in the system's order.
std::vector<std::string> localAddresses();

// The global IPv6 address to give a friend on the internet, on an interface that is up.
std::optional<Ipv6Address> callableIpv6Address();

}  // namespace riverlink::line::virtual_modem::router
