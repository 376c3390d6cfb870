// Port mapping through UPnP IGD (miniupnpc): the router found by SSDP, the port added with a
// lease through its WANIPConnection service.
#pragma once

#include <memory>

#include "line/virtual_modem/router/router_mapper.h"

namespace riverlink::line::virtual_modem::router {

std::unique_ptr<RouterMapper> makeUpnpMapper();

}  // namespace riverlink::line::virtual_modem::router
