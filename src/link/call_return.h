// A call that comes back after a drop: the two PCs tell each other what they have seen, and the
// one holding the later change sends its board, as a loaded game is sent.
#pragma once

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::link {

// Each turn while the link is open, before any peer message is read: when the call has come
// back since the last time, brings the two boards level. Waits only for the other PC's note and
// board, and gives up (until the next return) if the call drops again meanwhile, the note takes
// too long or the player presses F9 or F10.
void levelAfterReturn(device::Pc& pc, game::GameState& state);

// While the call is down, the line's own rows (why, and what it does about it) on the message
// bar; gone again when the call is back.
void showCallRows(device::Pc& pc, game::GameState& state);

}  // namespace riverlink::link
