#include "link/board_level.h"

#include <chrono>

#include "device/link_io.h"
#include "messages/message_line.h"
#include "peer/board_digest.h"
#include "peer/peer_messages.h"
#include "saved_game/saved_game_file.h"

namespace riverlink::link {

namespace {

// Longer than a move takes to cross and the far side's digest to come back with the call's
// heartbeat, even on a slow network: boards that differ only while a move is on its way are
// never levelled.
constexpr std::chrono::seconds kDisagreementLimit{4};

std::uint64_t digestOf(const game::GameState& state) {
  auto cells = saved_game::cellBytes(state.grid);
  return peer::boardDigest(cells, state.tally.made + state.tally.applied);
}

}  // namespace

void tellLevelled(device::Pc& pc, game::GameState& state, std::string_view words) {
  state.tally.levelNote = words;
  pc.pointer.pointerHide();
  messages::drawMessageBar(pc, state);
  pc.pointer.pointerShow();
}

void levelDisagreement(device::Pc& pc, game::GameState& state) {
  device::SerialPort* port = pc.files.link();
  if (!port) return;
  if (!state.linkOpen) {
    port->setBoardDigest(std::nullopt);
    return;
  }
  const std::uint64_t here = digestOf(state);
  port->setBoardDigest(here);
  // Only a call that is up and whose last return has been levelled compares: until then the
  // far side's digest tells of a board from before the drop.
  auto there = port->farBoardDigest();
  bool comparable = there && port->callResumable() && port->carrierDetect() &&
                    port->callReturns() == state.tally.returnsLevelled;
  if (!comparable || peer::sameBoard(here, *there)) {
    state.tally.disagreeingSince.reset();
    return;
  }
  const auto now = pc.host.now();
  if (!state.tally.disagreeingSince) {
    state.tally.disagreeingSince = now;
    return;
  }
  if (now - *state.tally.disagreeingSince < kDisagreementLimit) return;
  // Whatever comes of it, the boards get as long again before the next attempt.
  state.tally.disagreeingSince = now;
  if (peer::whoKeeps(here, *there, state.thisPc == game::Player::caller) == peer::Keeper::otherPc) {
    tellLevelled(pc, state, kBoardTakenBack);  // the far side's board is on its way
    return;
  }
  device::sendBytes(pc, peer::encodePosition(saved_game::cellBytes(state.grid)));
  game::logPosition(state, game::PositionChange::loaded, state.thisPc);
  game::countChange(state, state.thisPc, now);
  port->setBoardDigest(digestOf(state));
  tellLevelled(pc, state, kBoardKept);
}

}  // namespace riverlink::link
