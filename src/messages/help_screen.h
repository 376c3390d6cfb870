// The key summary shown in the message bar on F1.
#pragma once

#include "device/pc.h"

namespace riverlink::messages {

void showHelp(device::Pc& pc, bool linkOpen);

}  // namespace riverlink::messages
