// The pointer: its range, visibility level, buttons and mask arithmetic.
#include <gtest/gtest.h>

#include "support/headless_pc.h"

namespace riverlink {
namespace {

TEST(PointerTest, PositionIsKeptInTheRange) {
  testing::HeadlessPc machine;
  auto& pointer = machine.pc.pointer;
  pointer.pointerRange(45, 45, 544, 365);
  // The range is given as left, top, right, bottom. Each coordinate is limited by itself: 30 rises
  // to 45 and 400 falls to 365.
  pointer.pointerMove(30, 400);
  EXPECT_EQ(pointer.pointerRead(), std::make_pair(45, 365));
  pointer.mouseMoved(700, -20);  // the mouse left the window: the pointer waits at the edge
  EXPECT_EQ(pointer.pointerRead(), std::make_pair(544, 45));
  pointer.mouseMoved(100, 200);
  EXPECT_EQ(pointer.pointerRead(), std::make_pair(100, 200));
  // The pointer was at (100, 200), left of and above the new range, so it moves to the nearest
  // corner without any mouse event.
  pointer.pointerRange(150, 250, 300, 300);  // a new range brings the pointer inside it
  EXPECT_EQ(pointer.pointerRead(), std::make_pair(150, 250));
}

TEST(PointerTest, OnlyPointerMoveAsksTheMouseToMove) {
  testing::HeadlessPc machine;
  auto& pointer = machine.pc.pointer;
  pointer.mouseMoved(10, 10);
  // mouseMoved reports where the mouse already is. A request here would send the host's mouse back
  // to its own position.
  EXPECT_FALSE(pointer.takeMoveRequest());
  pointer.pointerMove(20, 30);
  EXPECT_EQ(pointer.takeMoveRequest(), std::make_pair(20, 30));
  // Taking the request clears it, so each pointerMove is passed on once.
  EXPECT_FALSE(pointer.takeMoveRequest());
}

TEST(PointerTest, HidesNestAndShowsNeverGoAboveVisible) {
  testing::HeadlessPc machine;
  auto& pointer = machine.pc.pointer;
  EXPECT_FALSE(pointer.visible());  // one show away at start
  pointer.pointerShow();
  // This second show must not be stored up. If it were, two hides and one show would leave the
  // pointer visible, and the check after them would fail.
  pointer.pointerShow();
  EXPECT_TRUE(pointer.visible());
  pointer.pointerHide();
  pointer.pointerHide();
  pointer.pointerShow();
  EXPECT_FALSE(pointer.visible());
  pointer.pointerShow();
  EXPECT_TRUE(pointer.visible());
  machine.pc.screen.setScreenMode(device::ScreenMode::colour640x480);  // a real switch hides it
  EXPECT_FALSE(pointer.visible());
  // One show is enough after the switch, so the switch leaves the pointer just one level below
  // visible.
  pointer.pointerShow();
  EXPECT_TRUE(pointer.visible());
}

TEST(PointerTest, ButtonsAreTheStateOfThisMoment) {
  testing::HeadlessPc machine;
  auto& pointer = machine.pc.pointer;
  pointer.buttonsChanged(true, false);
  pointer.buttonsChanged(false, false);
  pointer.buttonsChanged(true, false);
  // -1 means pressed and 0 released. The earlier press and release leave no trace, since only the
  // latest state counts.
  EXPECT_EQ(pointer.pointerButtons(), std::make_pair(-1, 0));
  pointer.buttonsChanged(false, true);
  EXPECT_EQ(pointer.pointerButtons(), std::make_pair(0, -1));
}

TEST(PointerTest, MasksCombineWithTheColourIndex) {
  device::PointerShape shape;
  // The leftmost column is the top bit. Read downwards, the two masks give columns 0 to 3 the
  // pairs 1/1, 1/0, 0/1 and 0/0, all four combinations.
  shape.screenMask[0] = 0b1100'0000'0000'0000;
  shape.pointerMask[0] = 0b1010'0000'0000'0000;
  struct Case {
    int column, colour, shown;
  } cases[] = {
      {0, 6, 9},              // 1/1 inverts
      {0, 0, 15}, {1, 6, 6},  // 1/0 leaves the pixel
      {2, 6, 15},             // 0/1 gives 15
      {3, 6, 0},              // 0/0 gives 0
  };
  for (const auto& c : cases) {
    // The results match keeping the colour only where the screen bit is 1 and then flipping all
    // four colour bits where the pointer bit is 1: 6 becomes 6 xor 15 = 9 in column 0, and 0 xor
    // 15 = 15 in column 2.
    EXPECT_EQ(shape.apply(c.colour, c.column, 0), c.shown) << c.column << ", " << c.colour;
  }
}

}  // namespace
}  // namespace riverlink
