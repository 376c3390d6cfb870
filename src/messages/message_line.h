// The shared message line below the board: the bar that shows it, the 40-character editor,
// typing a message with TAB and taking one from the peer.
#pragma once

#include <cstdint>
#include <string>

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::messages {

inline constexpr std::size_t kMessageLength = 40;

struct EchoArea {
  int x1, y1, x2, y2;  // cleared with colour 0 before each echo
  int row, column;     // where the text is echoed
  bool endMark;        // the left-pointing triangle follows the text as a cursor
};

void drawMessageBar(device::Pc& pc, const game::GameState& state);
// Edits `text` key by key until Enter, echoing it in the current text colour.
void editLine(device::Pc& pc, std::string& text, const EchoArea& area);
void composeMessage(device::Pc& pc, game::GameState& state, bool linkOpen);
// Sends the line the player has just typed; while the call is down, or back but not yet
// levelled, keeps it for sendHeldMessages instead, since the line would lose it.
void sendMessage(device::Pc& pc, game::GameState& state);
// The lines kept while the call was down, in the order typed, once it is back and levelled.
void sendHeldMessages(device::Pc& pc, game::GameState& state);
// A text line from the peer whose first byte has been read.
void receiveMessage(device::Pc& pc, game::GameState& state, std::uint8_t firstByte);

}  // namespace riverlink::messages
