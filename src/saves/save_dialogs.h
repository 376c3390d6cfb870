// The save dialog (F2) and the load dialog (F3) of the game screen.
#pragma once

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::saves {

void saveGame(device::Pc& pc, game::GameState& state, bool linkOpen);
void loadGame(device::Pc& pc, game::GameState& state, bool linkOpen);

}  // namespace riverlink::saves
