// Port mapping through NAT-PMP (libnatpmp), which routers speaking PCP answer too: requests to the
// default gateway, each with a deadline of its own instead of the library's two-minute retries.
#pragma once

#include <memory>

#include "line/virtual_modem/router/router_mapper.h"

namespace riverlink::line::virtual_modem::router {

std::unique_ptr<RouterMapper> makeNatpmpMapper();

}  // namespace riverlink::line::virtual_modem::router
