// The start of the system: everything it does from the moment it is run until it ends.
#pragma once

#include "device/pc.h"

namespace riverlink::flow {

void startSystem(device::Pc& pc);

}  // namespace riverlink::flow
