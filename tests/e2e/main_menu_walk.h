// The way from the program's start to its main menu, and on from there to DIAL's number prompt,
// for any player that pictures the screen and gives keys: a desktop window or the page in a
// browser.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "program_window.h"
#include "screen_checks.h"

namespace riverlink::e2e {

// From the program's start, through its two opening pictures (the first on the 640 x 480
// screen, the second faded in on the 320 x 200 one) and the title, to the main menu. A key is
// given only after a picture has shown what is on the screen, so each screen is seen before the
// key that leaves it; keys that come too early are thrown away by the program and given again.
// `key` is the player's name for the space bar; `give`, when set, gives a key instead (a button).
template <class Player>
void toMainMenu(Player& player, const std::string& key,
                const std::function<void()>& give = nullptr) {
  using namespace std::chrono_literals;
  bool sawFirst = false, sawSecond = false, sawTitle = false;
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
    Capture shot = player.screenshot();
    if (isMenu(shot)) break;
    if (isTitle(shot)) sawTitle = true;
    if (!sawTitle && !allBlack(shot)) {
      if (shot.width == 640 && shot.height == 480) sawFirst = true;
      if (shot.width == 320 && shot.height == 200) sawSecond = sawFirst;
    }
    if (give) {
      give();
    } else {
      player.press(key);
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(player.waitForScreen(isMenu, 1s)) << player.name() << ": never reached the menu";
  EXPECT_TRUE(sawFirst && sawSecond) << player.name() << ": the opening pictures were not shown";
  EXPECT_TRUE(sawTitle) << player.name() << ": the title was never shown";
}

// From the main menu: DIAL, on port 1, to the prompt for the number on row 21.
template <class Player>
void toDialNumber(Player& player) {
  player.press("1");
  ASSERT_TRUE(player.waitForScreen([](const Capture& c) { return rowShows(c, 20, 12); }))
      << player.name() << ": the port prompt of DIAL";
  player.press("1");
  ASSERT_TRUE(player.waitForScreen([](const Capture& c) { return rowShows(c, 21, 12); }))
      << player.name() << ": DIAL never asked for the number";
}

}  // namespace riverlink::e2e
