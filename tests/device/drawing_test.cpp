// Drawing primitives: clipping at the screen edges, picture bounds and records, readPixel.
#include <gtest/gtest.h>

#include "device/error_stop.h"
#include "device/picture.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::ErrorStop;
using device::PictureRecord;
using device::ScreenMode;

// Each test gets a fresh machine, already in the 640x480 mode. The screen member is a reference
// into the machine, so it has to be declared after it.
class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.setScreenMode(ScreenMode::colour640x480); }
  // Counts over the whole screen, so a pixel drawn in a wrong place fails a test as surely as a
  // missing one.
  int count(int colour) const {
    return static_cast<int>(std::count(screen.pixels().begin(), screen.pixels().end(), colour));
  }
  testing::HeadlessPc machine;
  device::Screen& screen = machine.pc.screen;
};

// Three corners have colours of their own, so swapped axes or a row length that is off by one show
// up in the corner checks. Index 40 * 39 = 1560 is the first pixel of the last row.
std::vector<std::uint8_t> picture40(std::uint8_t colour) {
  std::vector<std::uint8_t> colours(40 * 40, colour);
  colours[0] = 1;        // top-left pixel
  colours[39] = 2;       // top-right
  colours[40 * 39] = 3;  // bottom-left
  return PictureRecord::encode(40, 40, colours);
}

TEST_F(DrawingTest, ReadPixelOutsideTheScreenIsMinusOne) {
  screen.fillBox(0, 0, 639, 479, 9);
  EXPECT_EQ(screen.readPixel(640, 0), -1);
  EXPECT_EQ(screen.readPixel(-1, 5), -1);
  EXPECT_EQ(screen.readPixel(0, 480), -1);
  EXPECT_EQ(screen.readPixel(639, 479), 9);
}

TEST_F(DrawingTest, ShapesClipToTheScreen) {
  screen.fillBox(-16, -16, 23, 23, 4);  // a flash of the leftmost cells starts off the screen
  // Columns and rows -16 to -1 are cut off, which leaves 0 to 23, 24 each way.
  EXPECT_EQ(count(4), 24 * 24);
  screen.fillBox(0, 0, 639, 479, 0);
  screen.drawBox(630, 470, 700, 500, 5);
  // Only the left and top edges are on the screen: 630 to 639 and 470 to 479 are 10 pixels each,
  // and they share the corner.
  EXPECT_EQ(count(5), 10 + 10 - 1);
  screen.drawLine(-100, -100, 10, 10, 6);
  // The part of the diagonal on the screen runs from (0, 0) to (10, 10).
  EXPECT_EQ(count(6), 11);
  screen.drawCircle(0, 0, 4, 7);
  EXPECT_EQ(screen.readPixel(4, 0), 7);
  EXPECT_EQ(screen.readPixel(0, 4), 7);
}

TEST_F(DrawingTest, RadiusFourCircleSpansNinePixels) {
  screen.drawCircle(100, 100, 4, 7, 1);
  // The start values lie outside the scanned area, so a circle that draws nothing fails the checks
  // below.
  int minX = 999, maxX = -1, minY = 999, maxY = -1;
  for (int y = 90; y < 110; ++y)
    for (int x = 90; x < 110; ++x)
      if (screen.readPixel(x, y) == 7) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  // 100 - 4 = 96 and 100 + 4 = 104, both included.
  EXPECT_EQ(std::make_pair(minX, maxX), std::make_pair(96, 104));
  EXPECT_EQ(std::make_pair(minY, maxY), std::make_pair(96, 104));
  EXPECT_EQ(screen.readPixel(100, 100), 0);  // an outline, not a disc
  EXPECT_THROW(screen.drawCircle(100, 100, -1, 7), ErrorStop);
}

TEST_F(DrawingTest, LinesIncludeBothEnds) {
  screen.drawLine(10, 10, 13, 20, 2);
  EXPECT_EQ(screen.readPixel(10, 10), 2);
  EXPECT_EQ(screen.readPixel(13, 20), 2);
  // The line is steeper than it is wide, so it has one pixel for each row from 10 to 20.
  EXPECT_EQ(count(2), 11);
}

TEST_F(DrawingTest, PicturesLandWhereTheyFitAndNowhereElse) {
  auto record = picture40(8);
  screen.putPicture(585, 435, record);
  EXPECT_EQ(screen.readPixel(585, 435), 1);
  EXPECT_EQ(screen.readPixel(624, 435), 2);
  EXPECT_EQ(screen.readPixel(585, 474), 3);
  EXPECT_EQ(screen.readPixel(624, 474), 8);
  EXPECT_EQ(screen.readPixel(625, 474), 0);
  EXPECT_EQ(screen.readPixel(585, 475), 0);
  // Columns 620 to 659 would pass the right edge at 639. Unlike the shapes, a picture is refused
  // as a whole and not clipped.
  EXPECT_THROW(screen.putPicture(620, 100, record), ErrorStop);
  EXPECT_THROW(screen.putPicture(-1, 0, record), ErrorStop);
}

TEST_F(DrawingTest, PictureRecordsNeedingMoreBytesThanLoadedAreRefused) {
  auto record = picture40(8);
  try {
    // A 40x40 record takes 4 header bytes and 40 rows of 4 planes with 40 / 8 = 5 bytes each: 4 +
    // 40 * 4 * 5 = 804. This one is a single byte short.
    screen.putPicture(0, 0, std::span(record).first(803));
    FAIL() << "a short record was drawn";
  } catch (const ErrorStop& stop) {
    EXPECT_EQ(stop.text(), "Bad file mode");
  }
  // The header claims 65535 by 65535 pixels, about two thousand million bytes of planes, while
  // four bytes follow.
  std::vector<std::uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_THROW(screen.putPicture(0, 0, huge), ErrorStop);
}

TEST_F(DrawingTest, PicturePlanesGiveTheColourBits) {
  // Row 0: pixel 0 has plane 0 and 3 set (colour 9), pixel 1 only plane 2 (colour 4).
  std::vector<std::uint8_t> record = {2, 0, 1, 0, 0x80, 0x00, 0x40, 0x80};
  // The first four bytes are width 2 and height 1, low byte first. Then comes one byte per plane
  // with the leftmost pixel in the top bit, so pixel 0 adds 1 + 8 = 9.
  screen.putPicture(10, 10, record);
  EXPECT_EQ(screen.readPixel(10, 10), 9);
  EXPECT_EQ(screen.readPixel(11, 10), 4);
}

TEST_F(DrawingTest, TextModeHasNoPixels) {
  screen.setScreenMode(ScreenMode::text80x25);
  EXPECT_EQ(screen.readPixel(0, 0), -1);
  EXPECT_THROW(screen.putPicture(0, 0, picture40(1)), ErrorStop);
}

}  // namespace
}  // namespace riverlink
