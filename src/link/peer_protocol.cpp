#include "link/peer_protocol.h"

#include "board/board_display.h"
#include "board/piece_moves.h"
#include "game/grid.h"
#include "link/modem_control.h"
#include "messages/message_line.h"
#include "saves/saved_game_file.h"

namespace riverlink::link {

namespace {

constexpr std::uint8_t kMove = 255, kNewPosition = 5, kPosition = 6, kHangUp = 7, kLineEnd = 13;

}  // namespace

void handlePeerMessage(device::Pc& pc, game::GameState& state) {
  device::SerialPort* port = pc.files.link();
  if (!port) return;
  auto first = port->serialReadBytes(1);
  if (!first) return;
  auto b = static_cast<std::uint8_t>((*first)[0]);
  // Each wait for the rest of a message ends if the line goes dead; a message cut short that
  // way is dropped rather than applied in part.
  if (b == kMove) {
    auto cells = port->serialReadBytes(4);
    if (!cells) return;
    auto at = [&](int i) { return static_cast<std::uint8_t>((*cells)[i]); };
    board::replayMove(pc, state, at(0), at(1), at(2), at(3));
  } else if (b == kNewPosition) {
    game::newPosition(state.grid);
    game::logPosition(state, game::PositionChange::newGame, game::otherPc(state));
    state.redrawFlag = true;
  } else if (b == kPosition) {
    auto bytes = port->serialReadBytes(saves::kCellCount);
    if (!bytes) return;
    std::array<std::uint8_t, saves::kCellCount> cells{};
    std::copy(bytes->begin(), bytes->end(), cells.begin());
    saves::storeCellBytes(state.grid, cells);
    game::logPosition(state, game::PositionChange::loaded, game::otherPc(state));
    pc.pointer.pointerHide();
    board::drawFrame(pc);
    pc.pointer.pointerShow();
    state.redrawFlag = true;
  } else if (b == kHangUp) {
    hangUp(pc);
    state.linkOpen = false;
  } else if (b == kLineEnd) {
    // A line end alone (sent at game entry and for an empty message) is no text: waiting for
    // a further line because of it would hold this PC for nothing.
  } else {
    messages::receiveMessage(pc, state, b);
  }
}

}  // namespace riverlink::link
