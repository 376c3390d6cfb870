/*
 * Runs one game on the graphics screen until a key asks for the menu or the end of the program.
 * Control passes through flags in the shared GameState: a turn sets redrawFlag to end the run of
 * turns, and the outer loop then either leaves, if backToMenu or quitProgram is set, or redraws
 * and starts the next run. The steps of a turn share linkOpen, which may change between them.
 * Leaving the loop also ends an open call and brings back the text screen.
 */
#include "flow/game_screen_loop.h"

#include "board/board_display.h"
#include "board/piece_moves.h"
#include "device/link_io.h"
#include "flow/kept_call.h"
#include "game/grid.h"
#include "link/board_level.h"
#include "link/call_return.h"
#include "link/modem_control.h"
#include "link/peer_protocol.h"
#include "messages/help_screen.h"
#include "messages/message_line.h"
#include "peer/peer_messages.h"
#include "saves/save_dialogs.h"

namespace riverlink::flow {

using device::Ending;

namespace {

enum class Key { tab, escape, f1, f2, f3, f4, f9, f10, other };

// Tab and Escape arrive as one character, function keys as two with the scan code second: a second
// character of 61 is F3. The empty string of a turn without a key falls to Key::other.
Key classify(std::string_view key) {
  if (key == "\t") return Key::tab;
  if (key == "\x1b") return Key::escape;
  if (key.size() != 2) return Key::other;
  switch (static_cast<std::uint8_t>(key[1])) {
    case 59:
      return Key::f1;
    case 60:
      return Key::f2;
    case 61:
      return Key::f3;
    case 62:
      return Key::f4;
    case 67:
      return Key::f9;
    case 68:
      return Key::f10;
    default:
      return Key::other;
  }
}

void fullRedraw(device::Pc& pc, game::GameState& state) {
  board::redrawGameScreen(pc, state);
  // Cleared only after the drawing, so a request raised while drawing counts as served.
  state.redrawFlag = false;
  while (!pc.keyboard.readKey().empty()) {  // keys typed during the redraw are lost
  }
}

void dispatchKey(device::Pc& pc, game::GameState& state, std::string_view key) {
  switch (classify(key)) {
    case Key::tab:
      messages::composeMessage(pc, state, state.linkOpen);
      break;
    case Key::escape:
      // Set 1 changes to 0 and anything else to 1, so from set 2 Escape leads to set 1 and never
      // back to 2.
      state.pieceSet = state.pieceSet == 1 ? 0 : 1;
      board::loadPieceImages(pc, state, state.pieceSet);
      state.redrawFlag = true;
      break;
    case Key::f1:
      messages::showHelp(pc, state.linkOpen);
      messages::drawMessageBar(pc, state);
      break;
    case Key::f2:
      saves::saveGame(pc, state, state.linkOpen);
      messages::drawMessageBar(pc, state);
      break;
    case Key::f3:
      saves::loadGame(pc, state, state.linkOpen);
      board::drawFrame(pc);
      state.redrawFlag = true;
      break;
    case Key::f4:
      // The grid is changed first, so the log entry is made from a state that already holds the
      // new position. The peer is told last, and only over an open link.
      game::newPosition(state.grid);
      game::logPosition(state, game::PositionChange::newGame, state.thisPc);
      game::countChange(state, state.thisPc, pc.host.now());
      state.redrawFlag = true;
      if (state.linkOpen) device::sendBytes(pc, peer::encodeNewPosition());
      break;
    case Key::f9:
      // redrawFlag is what ends the run of turns; without it the loop would not look at
      // backToMenu. The rest of this turn still runs.
      state.backToMenu = true;
      state.redrawFlag = true;
      break;
    case Key::f10:
      state.quitProgram = true;
      state.redrawFlag = true;
      break;
    case Key::other:
      break;
  }
}

// Row 27, column 70, in yellow. "ONLINE" leaves the seventh cell of an earlier "OFFLINE".
void showIndicatorText(device::Pc& pc, std::string_view word) {
  pc.screen.setTextPosition(27, 70);
  pc.screen.setTextColour(14);
  pc.screen.printText(word, Ending::none);
}

void showIndicator(device::Pc& pc, const game::GameState& state) {
  int port = state.portDigit.empty() ? 0 : state.portDigit[0] - '0';
  bool carrier = link::carrierPresent(pc, port) == 128;
  showIndicatorText(pc, carrier ? "ONLINE" : "OFFLINE");
}

void turn(device::Pc& pc, game::GameState& state) {
  std::string key = pc.keyboard.readKey();
  dispatchKey(pc, state, key);
  // Taken before the steps that may close the link, so a call lost during this turn still gets its
  // rows, the OFFLINE text and the keepCall below.
  bool wasLinked = state.linkOpen;
  // linkOpen is tested afresh for each step, since the one before may have closed the link.
  if (state.linkOpen) link::noticeCallEnd(pc, state);
  if (state.linkOpen) link::levelAfterReturn(pc, state);
  if (state.linkOpen) messages::sendHeldMessages(pc, state);
  // One message at most, not a loop: a peer that sends without pause still leaves every turn its
  // key and pointer step.
  if (state.linkOpen && pc.files.link() && pc.files.link()->serialWaiting()) {
    link::handlePeerMessage(pc, state);
  }
  link::levelDisagreement(pc, state);
  board::pointerStep(pc, state, key);
  // The message bar's rows first: drawing them blanks the indicator's row.
  if (wasLinked) link::showCallRows(pc, state);
  if (state.linkOpen) {
    showIndicator(pc, state);
  } else if (wasLinked) {
    // The peer's hang-up closed the link: the indicator is not refreshed from now on, so it
    // must not go on saying ONLINE.
    showIndicatorText(pc, "OFFLINE");
  }
  // When the link closed in this turn, linkOpen is false by now and keepCall replaces the note
  // with an empty one.
  if (wasLinked) keepCall(pc, state);
}

}  // namespace

GameOutcome gameScreenLoop(device::Pc& pc, game::GameState& state) {
  for (;;) {
    fullRedraw(pc, state);
    do turn(pc, state);
    while (!state.redrawFlag);
    if (state.backToMenu || state.quitProgram) break;
  }
  if (pc.files.link()) pc.files.link()->setBoardDigest(std::nullopt);  // no game on the board
  if (state.linkOpen) {
    // The hang-up message needs the line, so it goes out before the line is dropped.
    device::sendBytes(pc, peer::encodeHangUp());
    link::hangUp(pc);
  }
  keepCall(pc, state);  // the call ended on purpose: nothing to come back to
  pc.screen.setScreenMode(device::ScreenMode::text80x25);
  return state.quitProgram ? GameOutcome::quit : GameOutcome::backToMenu;
}

}  // namespace riverlink::flow
