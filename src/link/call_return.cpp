#include "link/call_return.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "device/link_io.h"
#include "link/board_level.h"
#include "link/modem_control.h"
#include "link/peer_protocol.h"
#include "messages/message_line.h"
#include "peer/peer_messages.h"
#include "peer/return_note.h"
#include "saved_game/saved_game_file.h"

namespace riverlink::link {

namespace {

peer::ReturnNote noteOf(device::Pc& pc, const game::GameState& state) {
  peer::ReturnNote note{state.tally.made, state.tally.applied, peer::kNeverMade};
  if (state.tally.lastMade) {
    auto since = std::chrono::duration_cast<std::chrono::milliseconds>(pc.host.now() -
                                                                       *state.tally.lastMade);
    note.millisecondsSinceMade = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(since.count(), 0, std::int64_t{peer::kNeverMade} - 1));
  }
  return note;
}

// The other PC's note comes at once after the return, or not at all: a PC that says nothing
// holds this one no longer than this.
constexpr std::chrono::seconds kNoteLimit{10};

std::optional<peer::ReturnNote> readNote(device::Pc& pc) {
  auto bytes = device::readPeerBytes(pc, peer::kReturnNoteSize, pc.host.now() + kNoteLimit);
  if (!bytes) return std::nullopt;
  return peer::decodeReturnNote(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

}  // namespace

void levelAfterReturn(device::Pc& pc, game::GameState& state) {
  device::SerialPort* port = pc.files.link();
  if (!port || !port->callResumable()) return;
  std::uint32_t returns = port->callReturns();
  if (returns == state.tally.returnsLevelled) return;
  port->takeReturn(returns);
  state.tally.returnsLevelled = returns;

  peer::ReturnNote here = noteOf(pc, state);
  device::sendBytes(pc, peer::encodeReturnNote(here));
  // The other PC sends its note before anything else, and after it only its board, if it is
  // the one to send it. A note that never comes leaves the tally as it was for the next return.
  // The boards' digests then find any disagreement that remains.
  auto there = readNote(pc);
  if (!there) return;
  peer::Leveller leveller = peer::whoLevels(here, *there, state.thisPc == game::Player::caller);
  // Both moved while the call was down: one PC's moves are taken back, and both players hear it.
  bool bothMoved = here.made > there->applied && there->made > here.applied;
  state.tally.applied = there->made;
  switch (leveller) {
    case peer::Leveller::nobody:
      break;
    case peer::Leveller::thisPc:
      device::sendBytes(pc, peer::encodePosition(saved_game::cellBytes(state.grid)));
      game::logPosition(state, game::PositionChange::loaded, state.thisPc);
      game::countChange(state, state.thisPc, pc.host.now());
      if (bothMoved) tellLevelled(pc, state, kBoardKept);
      break;
    case peer::Leveller::otherPc:
      handlePeerMessage(pc, state);
      if (bothMoved) tellLevelled(pc, state, kBoardTakenBack);
      break;
  }
}

void noticeCallEnd(device::Pc& pc, game::GameState& state) {
  device::SerialPort* port = pc.files.link();
  if (!port) return;
  if (port->callResumable()) {
    state.tally.resumableCall = true;
    return;
  }
  if (!state.tally.resumableCall || port->carrierDetect()) return;
  // The line's rows say how the call ended; a line with none to say leaves the bar as it was.
  state.tally.endRows = port->statusRows();
  state.tally.heldMessages.clear();  // no friend to send them to any more
  drainLink(pc);
  hangUp(pc);
  state.linkOpen = false;
}

void showCallRows(device::Pc& pc, game::GameState& state) {
  device::SerialPort* port = pc.files.link();
  std::vector<std::string> rows;
  if (!state.linkOpen) {
    rows = state.tally.endRows;
  } else if (port && port->callResumable() && !port->carrierDetect()) {
    rows = port->statusRows();
  }
  if (rows == state.tally.lineRows) return;
  state.tally.lineRows = std::move(rows);
  pc.pointer.pointerHide();
  messages::drawMessageBar(pc, state);
  pc.pointer.pointerShow();
}

}  // namespace riverlink::link
