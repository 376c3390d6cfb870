// Any bytes from the peer: read message by message and applied to the game screen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board_display.h"
#include "device/error_stop.h"
#include "fuzz_pc.h"
#include "link/peer_protocol.h"

using namespace riverlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
  } catch (const headless::ScriptEnded&) {
  }
  return 0;
}
