// Any bytes from the peer: decoded message by message, each of which must encode back to the
// very bytes it came from; then read message by message and applied to the game screen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "board/board_display.h"
#include "device/error_stop.h"
#include "fuzz_pc.h"
#include "link/peer_protocol.h"
#include "peer/peer_messages.h"
#include "peer/return_note.h"

using namespace riverlink;

namespace {

std::string encode(const peer::PeerMessage& message) {
  using Kind = peer::PeerMessage::Kind;
  switch (message.kind) {
    case Kind::move:
      return peer::encodeMove(message.move);
    case Kind::newPosition:
      return peer::encodeNewPosition();
    case Kind::position:
      return peer::encodePosition(message.cells);
    case Kind::hangUp:
      return peer::encodeHangUp().substr(0, 1);  // its line end is read as the next message
    case Kind::text:
      return peer::encodeText(message.text);
  }
  return {};
}

void decodeAll(std::span<const std::uint8_t> bytes) {
  while (auto decoded = peer::decodePeerMessage(bytes)) {
    if (decoded->length == 0 || decoded->length > bytes.size()) std::abort();
    auto wire = bytes.first(decoded->length);
    if (encode(decoded->message) != std::string(wire.begin(), wire.end())) std::abort();
    bytes = bytes.subspan(decoded->length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decodeAll(std::span(data, size));
  // The note a returning call begins with: read back, it writes the very same bytes.
  auto bytes = std::span(data, size);
  if (auto note = peer::decodeReturnNote(bytes.first(std::min(size, peer::kReturnNoteSize)))) {
    if (peer::encodeReturnNote(*note) != std::string(data, data + peer::kReturnNoteSize)) {
      std::abort();
    }
  }
  fuzz::FuzzPc f;
  game::GameState state;
  state.linkOpen = true;
  state.portDigit = "1";
  f.pc.files.openSerial("1");
  f.pc.screen.setScreenMode(device::ScreenMode::colour640x480);
  f.cable.feed(0, std::string(reinterpret_cast<const char*>(data), size));
  f.cable.setCarrier(0, false);  // the line ends with the input, so no read waits for good
  try {
    while (state.linkOpen && f.pc.files.link() && f.pc.files.link()->serialWaiting()) {
      link::handlePeerMessage(f.pc, state);
      if (state.redrawFlag) board::redrawGameScreen(f.pc, state);
      state.redrawFlag = false;
    }
  } catch (const host::headless::ScriptEnded&) {
  }
  return 0;
}
