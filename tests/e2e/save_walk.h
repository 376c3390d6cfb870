// F2's save and F3's load from outside the program, for any player that pictures the screen and
// gives keys: a desktop window or the page in a browser.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "colours.h"
#include "screen_checks.h"

namespace riverlink::e2e {

// F2, the slot (a digit key), the description typed as its prompt echoes it, and `enter`, the
// player's name for the key that ends it. Each prompt is seen before the next key is given.
template <class Player>
void saveGame(Player& player, const std::string& slot, const std::string& description,
              const std::string& enter) {
  // "SAVE GAME AS?" on row 27 of a bar cleared for it; then the description prompt on row 28.
  auto askedSlot = [](const Capture& c) { return rowShows(c, 27, 9, 1, 20); };
  player.press("F2");
  ASSERT_TRUE(player.waitForScreen([&](const Capture& c) {
    return askedSlot(c) && !rowShows(c, 28, 9);
  })) << player.name()
      << ": F2 shows no slot prompt";
  player.press(slot);
  ASSERT_TRUE(player.waitForScreen([&](const Capture& c) {
    return askedSlot(c) && rowShows(c, 28, 9, 1, 30);
  })) << player.name()
      << ": no description prompt";
  // The description is echoed from column 31 of row 28, without an end mark.
  ASSERT_TRUE(player.type(description,
                          [](const Capture& c, std::size_t typed) {
                            return rowShows(c, 28, 14, 30 + static_cast<int>(typed),
                                            30 + static_cast<int>(typed));
                          }))
      << player.name() << ": the description was not echoed";
  player.press(enter);
}

// F3 and the slot (a digit key), given once the list of saved games shows.
template <class Player>
void loadGame(Player& player, const std::string& slot) {
  player.press("F3");
  ASSERT_TRUE(player.waitForScreen([](const Capture& c) {
    return onGameScreen(c) && c.at(21, 200) == textColour(8) && c.at(23, 200) == textColour(15);
  })) << player.name()
      << ": F3 shows no list of saved games";
  player.press(slot);
}

}  // namespace riverlink::e2e
