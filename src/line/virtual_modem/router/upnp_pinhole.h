// The router's IPv6 firewall opened for the answer port through UPnP IGD's WANIPv6FirewallControl
// (miniupnpc): the router found by SSDP over IPv6 on the interface of this computer's global
// address, a pinhole added with a lease for that address and renewed by its number.
#pragma once

#include <memory>

#include "line/virtual_modem/router/router_mapper.h"

namespace riverlink::line::virtual_modem::router {

std::unique_ptr<RouterMapper> makeUpnpPinholeMapper();

}  // namespace riverlink::line::virtual_modem::router
