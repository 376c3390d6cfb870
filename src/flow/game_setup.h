// Setting up the game screen once the piece set is chosen.
#pragma once

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::flow {

// Pictures, starting position and pointer shapes; done while the text screen still shows.
void prepareGame(device::Pc& pc, game::GameState& state, int pieceSet);
// The 640 x 480 screen with the pointer confined to the board, the frame drawn.
void openGameScreen(device::Pc& pc);

}  // namespace riverlink::flow
