// The game screen: full redraws alternating with runs of turns, each turn handling at most one
// key and one message from the peer, serving the pointer and refreshing the link indicator.
#pragma once

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::flow {

enum class GameOutcome { backToMenu, quit };

GameOutcome gameScreenLoop(device::Pc& pc, game::GameState& state);

}  // namespace riverlink::flow
