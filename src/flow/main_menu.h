// The system's outer cycle: each menu pass resets everything, shows the title and the main
// menu, lets the player choose the piece set and runs the game screen.
#pragma once

#include <optional>

#include "device/pc.h"
#include "flow/kept_call.h"
#include "game/game_state.h"

namespace riverlink::flow {

enum class PassOutcome { again, systemEnded };

PassOutcome menuPass(device::Pc& pc);
// The game of a call kept by the host, back on its board with its call dialled again; nothing
// when the call cannot come back, and the system starts as usual.
std::optional<PassOutcome> resumePass(device::Pc& pc, const KeptCall& call);
// The game screen of a prepared game, and what follows it.
PassOutcome playGame(device::Pc& pc, game::GameState& state);
void showTitle(device::Pc& pc);
int choosePieceSet(device::Pc& pc);
void exitScreen(device::Pc& pc);

}  // namespace riverlink::flow
