// The frames both windowed hosts show: rendered only when one is due, shown again when the host
// could not put it on the screen, and a pointer that moves unseen costs none.
#include "host/window/frame_pacer.h"

#include <gtest/gtest.h>

#include "support/headless_pc.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using host::window::FramePacer;

constexpr device::Nanoseconds kRefresh = 16ms;

struct FramePacerTest : ::testing::Test {
  // Presents at `now` as a host whose screen takes the frame or not; whether one was shown.
  bool present(device::Nanoseconds now, bool screenTakesIt = true) {
    return frames.presentIfDue(machine.pc, now, [&](const host::render::IndexedFrame& frame) {
      EXPECT_EQ(frame.size, host::render::nativeSize(machine.pc.screen));
      ++shown;
      return screenTakesIt;
    });
  }

  testing::HeadlessPc machine;
  FramePacer frames{kRefresh};
  int shown = 0;
};

TEST_F(FramePacerTest, AFrameOnlyWhenTheScreenChangedAndTheRefreshCame) {
  EXPECT_TRUE(present(0ms));
  EXPECT_FALSE(present(100ms));
  EXPECT_EQ(frames.nextTimer(&machine.pc, 100ms), std::nullopt);

  machine.pc.screen.printText("a change");
  EXPECT_TRUE(present(100ms));
  machine.pc.screen.printText("another");
  EXPECT_FALSE(present(110ms));
  EXPECT_EQ(frames.nextTimer(&machine.pc, 110ms), 6ms);
  EXPECT_TRUE(present(116ms));
  EXPECT_EQ(shown, 3);
}

TEST_F(FramePacerTest, AFrameTheScreenDidNotTakeComesAgainARefreshLater) {
  EXPECT_TRUE(present(0ms, false));
  EXPECT_FALSE(present(10ms));
  EXPECT_TRUE(present(16ms));
  EXPECT_FALSE(present(40ms));
  EXPECT_EQ(shown, 2);
}

TEST_F(FramePacerTest, OnlyADrawnPointerMakesFrames) {
  EXPECT_TRUE(host::window::systemCursorWanted(machine.pc.screen));  // the text screen draws none
  machine.pc.screen.setScreenMode(device::ScreenMode::colour640x480);
  EXPECT_TRUE(present(0ms));
  machine.pc.pointer.mouseMoved(100, 100);  // hidden: nothing to show
  EXPECT_FALSE(present(20ms));
  machine.pc.pointer.pointerShow();
  EXPECT_TRUE(present(40ms));
  machine.pc.pointer.mouseMoved(200, 100);
  EXPECT_TRUE(present(60ms));
  EXPECT_FALSE(host::window::systemCursorWanted(machine.pc.screen));
}

}  // namespace
}  // namespace riverlink
