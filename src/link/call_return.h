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

// Each turn while the link is open, before any peer message is read: a call that could come
// back and is now over (the friend hung up, or said so while it was down; the hold ran out)
// closes the link. What the line holds then are the modem's result texts, never the friend's:
// they are thrown away, and the message bar says in words how the call ended.
void noticeCallEnd(device::Pc& pc, game::GameState& state);

// While the call is down, the line's own rows (why, and what it does about it) on the message
// bar; gone again when the call is back. Once the call is over, how it ended.
void showCallRows(device::Pc& pc, game::GameState& state);

}  // namespace riverlink::link
