// The system's outer cycle: each menu pass resets everything, shows the title and the main
// menu, lets the player choose the piece set and runs the game screen.
#pragma once

#include "device/pc.h"

namespace riverlink::flow {

enum class PassOutcome { again, systemEnded };

PassOutcome menuPass(device::Pc& pc);
void showTitle(device::Pc& pc);
int choosePieceSet(device::Pc& pc);
void exitScreen(device::Pc& pc);

}  // namespace riverlink::flow
