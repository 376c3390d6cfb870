/*
 * Draws four rows of key help over the message bar and holds the program until a key comes. The
 * bar is not put back, so the caller has to redraw it. The state of the link changes only what F9
 * is said to do.
 */
#include "messages/help_screen.h"

#include <string>

namespace riverlink::messages {

using device::Ending;

namespace {

constexpr std::string_view kLine1 =
    "   TAB - SEND MESSAGE      F1 - DISPLAY THIS SCREEN    F2 - SAVE GAME TO DISK";
constexpr std::string_view kLine2 =
    "   ESC - CHANGE MODES      F3 - RESORE A SAVED GAME    F4 - REINITIALIZE GAME";
constexpr std::string_view kLine3Linked =
    "   ==================      F9 - HANG-UP THE PHONE      F10 - QUIT BACK TO DOS";
constexpr std::string_view kLine3Alone =
    "   ==================      F9 - QUIT TO MAIN MENU      F10 - QUIT BACK TO DOS";
// 196 is the horizontal line of the box-drawing characters.
const std::string kLine4 = std::string(15, '\xc4') +
                           ">   P R E S S   A N Y   T O   C O N T I N U E   <" +
                           std::string(16, '\xc4');

}  // namespace

void showHelp(device::Pc& pc, bool linkOpen) {
  auto& screen = pc.screen;
  screen.fillBox(0, 395, 639, 479, 0);
  screen.setTextColour(9);
  screen.setTextPosition(26, 1);
  screen.printText(kLine1, Ending::lineEnd);
  screen.printText(kLine2, Ending::lineEnd);
  screen.printText(linkOpen ? kLine3Linked : kLine3Alone, Ending::lineEnd);
  screen.setTextColour(14);
  // The row is 15 + 49 + 16 = 80 characters, so it already reaches the last column and takes no
  // line end.
  screen.printText(kLine4, Ending::none);
  while (pc.keyboard.readKey().empty()) {
  }
}

}  // namespace riverlink::messages
