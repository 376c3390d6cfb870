/*
 * Moves pieces on the grid for both ends of the link. pointerStep follows one pick-up, carry and
 * drop on this PC and, when the link is open, sends the pick-up and later the drop; replayMove
 * takes both cells at once. Each then logs the move, changes the grid, counts the change and
 * leaves redrawFlag set instead of drawing the new position.
 */
#include "board/piece_moves.h"

#include "board/board_display.h"
#include "board/pointer_shapes.h"
#include "device/link_io.h"
#include "game/grid.h"
#include "peer/peer_messages.h"

namespace riverlink::board {

namespace {

// The length of 2 is needed: without it each view would end at the leading zero byte and equal an
// empty key.
const std::string_view kUp("\0H", 2), kDown("\0P", 2), kLeft("\0K", 2), kRight("\0M", 2);
constexpr std::string_view kEnter = "\r";

bool isPickUpColour(int colour) {
  return colour == 15 || colour == 9 || colour == 4;
}

void steer(device::Pc& pc, std::string_view key) {
  auto [x, y] = pc.pointer.pointerRead();
  if (key == kUp) pc.pointer.pointerMove(x, y - 10);
  if (key == kDown) pc.pointer.pointerMove(x, y + 10);
  if (key == kLeft) pc.pointer.pointerMove(x - 10, y);
  if (key == kRight) pc.pointer.pointerMove(x + 10, y);
}

}  // namespace

void pointerStep(device::Pc& pc, game::GameState& state, std::string_view key) {
  auto& pointer = pc.pointer;
  auto [left, right] = pointer.pointerButtons();
  bool leftDown = left != 0;
  if (key == "*" || right != 0) {
    pointer.pointerHide();
    pc.screen.fillBox(5, 5, 634, 389, 8);
    pointer.pointerShow();
    state.redrawFlag = true;
  }
  bool keyboardPick = false;
  steer(pc, key);
  if (key == kEnter) leftDown = keyboardPick = true;
  if (!leftDown) return;

  // Hidden first, so that the pixel read below is the board's and not the pointer's own.
  pointer.pointerHide();
  auto [px, py] = pointer.pointerRead();
  if (!isPickUpColour(pc.screen.readPixel(px, py))) {
    pointer.pointerShow();
    return;
  }
  int sc = game::pixelToIndex(px), sr = game::pixelToIndex(py);
  if (state.linkOpen) device::sendBytes(pc, peer::encodeMovePickUp(sc, sr));
  pc.speaker.playTone(12000, 1);
  pointer.pointerShow();
  pointer.pointerSetShape(kRingHotX, kRingHotY, state.ringPointerShape);

  // The carry holds the whole system: the peer's bytes wait until the piece is down.
  for (bool drop = false; !drop;) {
    // A mouse carry ends when the left button is up or on Enter. A keyboard carry skips the button
    // test, since the button is normally up and would drop the piece at once.
    if (!keyboardPick && pointer.pointerButtons().first == 0) drop = true;
    std::string carryKey = pc.keyboard.readKey();
    steer(pc, carryKey);
    if (carryKey == kEnter) drop = true;
  }

  auto [qx, qy] = pointer.pointerRead();
  pointer.pointerHide();
  int dc = game::pixelToIndex(qx), dr = game::pixelToIndex(qy);
  flashSquare(pc, sc, sr);
  game::logPieceMoving(state, sc, sr, dc, dr);
  game::movePiece(state.grid, sc, sr, dc, dr);
  game::countChange(state, state.thisPc, pc.host.now());
  if (state.linkOpen) device::sendBytes(pc, peer::encodeMoveDrop(dc, dr));
  state.redrawFlag = true;
  pointer.pointerShow();
}

void replayMove(device::Pc& pc, game::GameState& state, int sc, int sr, int dc, int dr) {
  // The peer may name any cell from 0 to 255; a move off the grid is ignored.
  if (!game::Grid::contains(sc, sr) || !game::Grid::contains(dc, dr)) return;
  pc.pointer.pointerHide();
  flashSquare(pc, sc, sr);
  pc.pointer.pointerShow();
  game::logPieceMoving(state, sc, sr, dc, dr);
  game::movePiece(state.grid, sc, sr, dc, dr);
  // Counted as the other PC's change, and nothing is sent, so a replayed move does not echo back.
  game::countChange(state, game::otherPc(state), pc.host.now());
  state.redrawFlag = true;
}

}  // namespace riverlink::board
