// The game screen's message line from outside the program: TAB, the text typed as the prompt
// echoes it, and Enter to send it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "program_player.h"
#include "screen_checks.h"

namespace riverlink::e2e {

// The prompt is on row 26 from column 14; the text echoes after its 30 characters.
inline void say(ProgramPlayer& player, const std::string& text) {
  ASSERT_TRUE(player.pressUntil("Tab", [](const Capture& c) {
    return onGameScreen(c) && rowShows(c, 26, 14);
  })) << "TAB shows no prompt";
  ASSERT_TRUE(player.type(text, [](const Capture& c, std::size_t typed) {
    return rowShows(c, 26, 14, 30 + static_cast<int>(typed), 30 + static_cast<int>(typed));
  }));
  player.press("Return");
}

}  // namespace riverlink::e2e
