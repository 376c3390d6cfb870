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
// never levelled, and both sides judge the same two digests.
// A far side whose digest comes only with its heartbeat (every 5 seconds) is given longer than
// that.
constexpr std::chrono::seconds kDisagreementLimit{8};

std::uint64_t digestOf(const game::GameState& state) {
  auto cells = saved_game::cellBytes(state.grid);
  return peer::boardDigest(cells, state.tally.made + state.tally.applied);
}

}  // namespace

void positionArrived(device::Pc& pc, game::GameState& state) {
  if (state.tally.disagreeingSince) tellLevelled(pc, state, kBoardTakenBack);
}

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
  // Only two digests that have both stood still for the whole time are judged: by then the
  // far side has heard this one too, and judges the same two.
  const auto now = pc.host.now();
  if (!state.tally.disagreeingSince || state.tally.disagreeingHere != here ||
      state.tally.disagreeingThere != *there) {
    state.tally.disagreeingSince = now;
    state.tally.disagreeingHere = here;
    state.tally.disagreeingThere = *there;
    return;
  }
  if (now - *state.tally.disagreeingSince < kDisagreementLimit) return;
  // Whatever comes of it, the boards get as long again before the next attempt.
  state.tally.disagreeingSince = now;
  // The far side keeps its board: it is on its way, and the player hears of it when it lands.
  if (peer::whoKeeps(here, *there, state.thisPc == game::Player::caller) == peer::Keeper::otherPc)
    return;
  device::sendBytes(pc, peer::encodePosition(saved_game::cellBytes(state.grid)));
  game::logPosition(state, game::PositionChange::loaded, state.thisPc);
  game::countChange(state, state.thisPc, now);
  port->setBoardDigest(digestOf(state));
  tellLevelled(pc, state, kBoardKept);
}

}  // namespace riverlink::link
