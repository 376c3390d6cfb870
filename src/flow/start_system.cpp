#include "flow/start_system.h"

#include "board/board_display.h"
#include "board/piece_moves.h"
#include "flow/game_setup.h"
#include "flow/game_state.h"

namespace riverlink::flow {

// Until the menu exists the system opens straight into the game screen with the standard
// pieces; the window's close button ends it.
void startSystem(device::Pc& pc) {
  GameState state;
  prepareGame(pc, state, 1);
  openGameScreen(pc);
  for (;;) {
    board::redrawGameScreen(pc, state);
    state.redrawFlag = false;
    while (!pc.keyboard.readKey().empty()) {
    }
    while (!state.redrawFlag) board::pointerStep(pc, state, pc.keyboard.readKey());
  }
}

}  // namespace riverlink::flow
