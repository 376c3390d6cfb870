// The real program in its window, played with the virtual X server's keyboard and mouse: to the
// game screen, a piece dragged across the board, F12's picture of the result, F10 to end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"
#include "colours.h"
#include "program_window.h"
#include "retry_note.h"
#include "screenshot_files.h"
#include "support/headless_pc.h"
#include "xdotool.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using e2e::Capture;
using e2e::count;
using e2e::kWhite;
using e2e::shows;
using e2e::textColour;
using e2e::xdotool;

// Point (c, r) of the board is at pixel (40c + 5, 40r + 5); its piece's picture is the 40 x 40
// square around that, from (40c - 15, 40r - 15).
TEST(ProgramDragTest, APieceDraggedWithTheMouseMovesAcrossTheBoard) {
  testing::TempFolder dir;
  e2e::ChildProcess program(RIVERLINK_PROGRAM, {"--dir", dir.path().string(), "--scale", "1",
                                                "--mute", "--no-port-mapping"});
  e2e::ProgramWindow w;
  ASSERT_TRUE(e2e::reachMainMenu(w));
  ASSERT_EQ(xdotool("key 3"), 0);
  ASSERT_TRUE(
      w.waitFor([](const Capture& c) { return shows(c, textColour(2)); }, "the choice of pieces"));
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(xdotool("key 1"), 0);
  ASSERT_TRUE(w.waitFor(e2e::isGameScreen, "the game screen"));
  std::this_thread::sleep_for(1s);
  Capture before = w.capture();
  ASSERT_EQ(count(before, 105, 105, 144, 144, kWhite), 0) << "point (3, 3) starts empty";

  // From the chariot on point (1, 1) to point (3, 3), in small steps with the button held.
  ASSERT_EQ(w.drag(1, 1, 3, 3), 0);
  ASSERT_EQ(xdotool("sleep 0.5 key F12"), 0);
  for (int i = 0; i < 100 && e2e::pngFiles(dir.path()).empty(); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  auto shots = e2e::pngFiles(dir.path());
  ASSERT_EQ(shots.size(), 1u) << "F12 saves a picture";
  Capture shot = e2e::readPng(shots[0]);
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  EXPECT_GT(count(shot, 105, 105, 144, 144, kWhite), 0) << "the piece stands on (3, 3)";
  EXPECT_EQ(count(shot, 25, 25, 64, 64, kWhite), 0) << "and has left (1, 1)";
  EXPECT_EQ(shot.at(35, 35), textColour(8)) << "where the play area shows again";

  auto status = e2e::giveUntilEnded(
      "F10", [&] { EXPECT_EQ(xdotool("key F10"), 0); },
      [&](std::chrono::milliseconds limit) { return program.waitForExit(limit); }, 10s);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace riverlink
