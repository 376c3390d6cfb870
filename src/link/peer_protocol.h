// Reading one message from the peer and applying it: a move, a new position, a whole position,
// the hang-up, or a text line.
#pragma once

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::link {

void handlePeerMessage(device::Pc& pc, game::GameState& state);

}  // namespace riverlink::link
