// Moving pieces: the pointer served once a turn (pick-up by the colour under the hot spot,
// carry, drop, and the move's bytes to the peer), and the peer's moves repeated here.
#pragma once

#include <string_view>

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::board {

void pointerStep(device::Pc& pc, game::GameState& state, std::string_view key);
void replayMove(device::Pc& pc, game::GameState& state, int sc, int sr, int dc, int dr);

}  // namespace riverlink::board
