#include "messages/message_line.h"

#include <vector>

#include "device/link_io.h"
#include "peer/peer_messages.h"

namespace riverlink::messages {

using device::Ending;

namespace {

constexpr char kEndMark = 17;
constexpr int kLineRowsColour = 11;
constexpr EchoArea kComposeArea = {232, 395, 639, 429, 26, 30, true};

// A call that can come back and is down, or back without its return levelled yet: what is sent
// now is lost, or would come before the return's note.
bool callAway(device::Pc& pc, const game::GameState& state) {
  device::SerialPort* port = pc.files.link();
  return port && port->callResumable() &&
         (!port->carrierDetect() || port->callReturns() != state.tally.returnsLevelled);
}

}  // namespace

void drawMessageBar(device::Pc& pc, const game::GameState& state) {
  // Rows 29 and 30: what the line says while a call is down, then how the boards were levelled.
  pc.screen.fillBox(0, 395, 639, 479, 0);
  pc.screen.setTextColour(9);
  pc.screen.setTextPosition(28, 1);
  pc.screen.printText("Current message:  ", Ending::none);
  // The peer's bytes are kept as they came and shown as their glyphs.
  pc.screen.printGlyphs(state.currentMessage, Ending::lineEnd);
  pc.screen.setTextColour(kLineRowsColour);
  std::vector<std::string> rows = state.tally.lineRows;
  if (!state.tally.levelNote.empty()) rows.push_back(state.tally.levelNote);
  for (std::size_t i = 0; i < rows.size() && i < 2; ++i) {
    pc.screen.setTextPosition(29 + static_cast<int>(i), 1);
    pc.screen.printText(rows[i].substr(0, 79), Ending::none);
  }
}

void editLine(device::Pc& pc, std::string& text, const EchoArea& area) {
  device::Keyboard::LineTyping typing(pc.keyboard);
  for (;;) {
    int key = pc.keyboard.waitKey();
    pc.screen.fillBox(area.x1, area.y1, area.x2, area.y2, 0);
    if (key >= 32 && key <= 126 && text.size() < kMessageLength) text += static_cast<char>(key);
    if (key == 8 && !text.empty()) text.pop_back();
    if (key == 27) text.clear();
    pc.screen.setTextPosition(area.row, area.column);
    if (area.endMark) {
      pc.screen.printText(text, Ending::none);
      pc.screen.printText(std::string(1, kEndMark), Ending::lineEnd);
    } else {
      pc.screen.printText(text, Ending::lineEnd);
    }
    if (key == 13) return;
  }
}

void composeMessage(device::Pc& pc, game::GameState& state, bool linkOpen) {
  pc.pointer.pointerHide();
  pc.speaker.playTone(14000, 1);
  pc.screen.setTextPosition(26, 1);
  // The prompt keeps whatever colour was last set: 14 after a redraw, 9 after the bar.
  pc.screen.printText("Please type in your message:  ", Ending::none);
  state.currentMessage.clear();
  editLine(pc, state.currentMessage, kComposeArea);
  if (linkOpen) sendMessage(pc, state);
  game::logMessageLine(state, state.currentMessage, state.thisPc);
  state.redrawFlag = true;
  pc.pointer.pointerShow();
  drawMessageBar(pc, state);
}

void sendMessage(device::Pc& pc, game::GameState& state) {
  if (!callAway(pc, state)) return device::sendBytes(pc, peer::encodeText(state.currentMessage));
  // An empty line shows nothing on the other side: there is nothing to keep.
  if (state.currentMessage.empty()) return;
  auto& held = state.tally.heldMessages;
  if (held.size() == game::kHeldMessages) held.erase(held.begin());
  held.push_back(state.currentMessage);
}

void sendHeldMessages(device::Pc& pc, game::GameState& state) {
  auto& held = state.tally.heldMessages;
  while (!held.empty() && !callAway(pc, state)) {
    device::sendBytes(pc, peer::encodeText(held.front()));
    held.erase(held.begin());
  }
}

void receiveMessage(device::Pc& pc, game::GameState& state, std::uint8_t firstByte) {
  pc.pointer.pointerHide();
  pc.speaker.playTone(14000, 1);
  // Only the first 40 characters are kept, so a line that never ends costs no memory.
  peer::PeerMessageReader reader(kMessageLength);
  auto message = reader.take(firstByte);
  // A line that never ends holds the game no longer than any other message.
  const auto deadline = pc.host.now() + peer::kMessageTimeLimit;
  while (!message) {
    auto byte = device::readPeerBytes(pc, 1, deadline);
    if (!byte) break;  // a lost line, or one too slow, ends the text where it stopped
    message = reader.take(static_cast<std::uint8_t>((*byte)[0]));
  }
  state.currentMessage = message ? message->text : reader.textSoFar();
  game::logMessageLine(state, state.currentMessage, game::otherPc(state));
  pc.pointer.pointerShow();
  drawMessageBar(pc, state);
}

}  // namespace riverlink::messages
