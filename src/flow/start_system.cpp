#include "flow/start_system.h"

namespace riverlink::flow {

using device::Ending;

// Until the menu and the game screen exist, the system greets the player and waits for a key.
void startSystem(device::Pc& pc) {
  auto& screen = pc.screen;
  screen.setScreenMode(device::ScreenMode::text80x25);
  screen.setTextPosition(std::nullopt, std::nullopt, 0, 30, 30);
  screen.setTextColour(9, 0);
  screen.setTextPosition(12, 36);
  screen.printText("RIVERLINK", Ending::lineEnd);
  screen.setTextColour(7, 0);
  screen.setTextPosition(14, 28);
  screen.printText("Press any key to leave.", Ending::none);
  pc.speaker.playTone(523, 2);
  pc.keyboard.flushKeyboard();
  pc.keyboard.waitKey();
  pc.speaker.playTone(13579, 0);
}

}  // namespace riverlink::flow
