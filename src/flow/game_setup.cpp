/*
 * Readies a game in two steps: the state gets its pictures, position and pointer shapes, then the
 * screen turns to graphics and shows the pointer once the frame is drawn.
 */
#include "flow/game_setup.h"

#include "board/board_display.h"
#include "board/pointer_shapes.h"
#include "game/grid.h"

namespace riverlink::flow {

void prepareGame(device::Pc& pc, game::GameState& state, int pieceSet) {
  state.pieceSet = pieceSet;
  board::loadPieceImages(pc, state, pieceSet);
  // A resumed call overwrites this position with its kept cells afterwards.
  game::newPosition(state.grid);
  state.arrowPointerShape = board::kArrowPointerShape;
  state.ringPointerShape = board::kRingPointerShape;
}

void openGameScreen(device::Pc& pc) {
  pc.screen.setScreenMode(device::ScreenMode::colour640x480);
  pc.pointer.pointerRange(45, 45, 544, 365);
  board::drawFrame(pc);
  pc.pointer.pointerShow();
}

}  // namespace riverlink::flow
