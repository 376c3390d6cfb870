#include "link/call_return.h"

#include <algorithm>
#include <limits>

#include "device/link_io.h"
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

std::optional<peer::ReturnNote> readNote(device::SerialPort& port) {
  auto bytes = port.serialReadBytes(peer::kReturnNoteSize);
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
  auto there = readNote(*port);
  if (!there) return;
  peer::Leveller leveller = peer::whoLevels(here, *there, state.thisPc == game::Player::caller);
  state.tally.applied = there->made;
  switch (leveller) {
    case peer::Leveller::nobody:
      break;
    case peer::Leveller::thisPc:
      device::sendBytes(pc, peer::encodePosition(saved_game::cellBytes(state.grid)));
      game::logPosition(state, game::PositionChange::loaded, state.thisPc);
      game::countChange(state, state.thisPc, pc.host.now());
      break;
    case peer::Leveller::otherPc:
      handlePeerMessage(pc, state);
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
