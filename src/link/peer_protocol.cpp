#include "link/peer_protocol.h"

#include "board/board_display.h"
#include "board/piece_moves.h"
#include "device/link_io.h"
#include "game/grid.h"
#include "hayes/dropped_call_rows.h"
#include "link/board_level.h"
#include "link/modem_control.h"
#include "messages/message_line.h"
#include "peer/peer_messages.h"
#include "saved_game/saved_game_file.h"

namespace riverlink::link {

namespace {

void apply(device::Pc& pc, game::GameState& state, const peer::PeerMessage& message) {
  switch (message.kind) {
    case peer::PeerMessage::Kind::move: {
      const peer::PeerMove& move = message.move;
      board::replayMove(pc, state, move.fromColumn, move.fromRow, move.toColumn, move.toRow);
      break;
    }
    case peer::PeerMessage::Kind::newPosition:
      game::newPosition(state.grid);
      game::logPosition(state, game::PositionChange::newGame, game::otherPc(state));
      game::countChange(state, game::otherPc(state), pc.host.now());
      state.redrawFlag = true;
      break;
    case peer::PeerMessage::Kind::position:
      saved_game::storeCellBytes(state.grid, message.cells);
      game::logPosition(state, game::PositionChange::loaded, game::otherPc(state));
      game::countChange(state, game::otherPc(state), pc.host.now());
      board::drawFrame(pc);
      state.redrawFlag = true;
      positionArrived(pc, state);
      break;
    case peer::PeerMessage::Kind::hangUp:
      state.tally.endRows = hayes::endedCallRows(hayes::CallEnd::farHungUp, false);
      hangUp(pc);
      state.linkOpen = false;
      break;
    case peer::PeerMessage::Kind::text:
      // Only a line end alone (sent at game entry and for an empty message) is a whole text
      // at its first byte. It is no text to show: waiting for a further line because of it
      // would hold this PC for nothing.
      break;
  }
}

}  // namespace

void handlePeerMessage(device::Pc& pc, game::GameState& state) {
  if (!pc.files.link()) return;
  const auto deadline = pc.host.now() + peer::kMessageTimeLimit;
  auto first = device::readPeerBytes(pc, 1, deadline);
  if (!first) return;
  auto b = static_cast<std::uint8_t>((*first)[0]);
  peer::PeerMessageReader reader;
  auto message = reader.take(b);
  if (!message && reader.kind() == peer::PeerMessage::Kind::text) {
    // The tone sounds at the first byte; the rest of the text is read as it comes.
    return messages::receiveMessage(pc, state, b);
  }
  // Each wait for the rest of a message ends if the line goes dead, the peer takes too long or
  // the player leaves; a message cut short that way is dropped rather than applied in part.
  if (!message) {
    auto rest = device::readPeerBytes(pc, reader.bytesMissing(), deadline);
    if (!rest) return;
    for (char byte : *rest) message = reader.take(static_cast<std::uint8_t>(byte));
  }
  if (message) apply(pc, state, *message);
}

}  // namespace riverlink::link
