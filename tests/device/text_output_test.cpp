// Text output: the fit check, pending wrap, next zone, control bytes and window scrolling.
#include <gtest/gtest.h>

#include "device/error_stop.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::Ending;
using device::ErrorStop;
using device::ScreenMode;
using testing::textAt;

// Prints text on a headless machine's screen, then reads back cells, pixels and the cursor to pin
// down how output is laid out. Each test gets a fresh fixture, so mode, window, colours and cursor
// start from the machine's defaults. The machine must be declared before the screen, because the
// reference binds to a part of it. cursor() gives row and column counted from 1, and column 81
// stands for a row that is full but not yet wrapped.
class TextOutputTest : public ::testing::Test {
 protected:
  testing::HeadlessPc machine;
  device::Screen& screen = machine.pc.screen;
  std::pair<int, int> cursor() const { return {screen.textState().row, screen.textState().column}; }
};

TEST_F(TextOutputTest, FullRowThenLineEndFeedsOneLineOnly) {
  // The line end has to use up the wrap left pending by the 80th character. If it fed a line on
  // top of that wrap, "next" would land on row 3.
  screen.printText(std::string(80, 'x'), Ending::lineEnd);
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
  screen.printText("next", Ending::none);
  EXPECT_EQ(textAt(screen, 2, 1, 4), "next");
  EXPECT_EQ(textAt(screen, 3, 1, 4), "    ");
}

TEST_F(TextOutputTest, FullRowLeavesAPendingWrap) {
  screen.printText(std::string(80, 'x'), Ending::none);
  // The wrap waits for the next character, so filling a row does not move to row 2 by itself; the
  // y printed next lands there in column 1.
  EXPECT_EQ(cursor(), std::make_pair(1, 81));
  screen.printText("y", Ending::none);
  EXPECT_EQ(screen.cell(2, 1).character, 'y');
}

TEST_F(TextOutputTest, TextThatDoesNotFitStartsOnTheNextRow) {
  screen.setTextPosition(5, 60);
  // Only 21 columns, 60 to 80, are left on row 5, so the 30 characters move down whole instead of
  // being split.
  screen.printText(std::string(30, 'a'), Ending::none);
  EXPECT_EQ(screen.cell(5, 60).character, ' ');
  EXPECT_EQ(textAt(screen, 6, 1, 30), std::string(30, 'a'));
  EXPECT_EQ(cursor(), std::make_pair(6, 31));
}

TEST_F(TextOutputTest, TextLongerThanARowWrapsFromColumnOne) {
  screen.setTextPosition(3, 10);
  // From column 10 there is room for 71 characters, so the text first moves to row 4. It fills
  // that row with 80 and puts the other 20 on row 5.
  screen.printText(std::string(100, 'b'), Ending::none);
  EXPECT_EQ(textAt(screen, 4, 1, 80), std::string(80, 'b'));
  EXPECT_EQ(textAt(screen, 5, 1, 20), std::string(20, 'b'));
  EXPECT_EQ(cursor(), std::make_pair(5, 21));
}

// The zone is chosen from the cursor after the text. From column 53, "AB" ends with the cursor on
// 55 and the next zone start is 57. From column 55 it ends on 57, already a zone start, so the
// output moves to the next row.
TEST_F(TextOutputTest, NextZoneEnding) {
  struct Case {
    int column;
    std::pair<int, int> after;  // cursor after printing "AB" with the next-zone ending
  } cases[] = {
      {1, {1, 15}},  // zones start every 14 columns
      {15, {1, 29}}, {43, {1, 57}},
      {53, {1, 57}}, {55, {2, 1}},  // from 57 only 24 columns are left: fewer than 14 + 14
      {60, {2, 1}},
  };
  for (const auto& c : cases) {
    screen.setTextPosition(1, c.column);
    screen.printText("AB", Ending::nextZone);
    EXPECT_EQ(cursor(), c.after) << "from column " << c.column;
  }
}

TEST_F(TextOutputTest, ControlBytesMoveTheCursorInsideTheWindow) {
  // The window's edges lie away from the screen's top and bottom, so the cases that stop at rows 5
  // and 10 show that the window bounds the cursor, not the screen.
  screen.setTextWindow(5, 10);
  struct Case {
    int row, column;
    char byte;
    std::pair<int, int> after;
  } cases[] = {
      {6, 3, 9, {6, 9}},       // tab to the next column 1 + 8k
      {6, 9, 9, {6, 17}},      // at least one space
      {6, 80, 28, {7, 1}},     // right from the last column goes to the next row
      {10, 80, 28, {10, 80}},  // but never below the window
      {6, 1, 29, {5, 80}},     // left from column 1 goes to the row above
      {5, 1, 29, {5, 1}},      // but never above the window
      {5, 4, 30, {5, 4}},      // up stops at the top row
      {7, 4, 30, {6, 4}},     {10, 4, 31, {10, 4}},  // down stops at the bottom row
      {8, 7, 11, {5, 1}},                            // home
      {8, 7, 13, {9, 1}},     {8, 7, 10, {9, 1}},
  };
  for (const auto& c : cases) {
    screen.setTextPosition(c.row, c.column);
    screen.printText(std::string(1, c.byte), Ending::none);
    EXPECT_EQ(cursor(), c.after) << "byte " << int(c.byte) << " at " << c.row << "," << c.column;
  }
}

TEST_F(TextOutputTest, OtherControlCodesAreGlyphsAndBellBeeps) {
  screen.printText(std::string("\x01\x08\x1b\x7f\x07"), Ending::none);
  EXPECT_EQ(textAt(screen, 1, 1, 4), std::string("\x01\x08\x1b\x7f"));
  // Four glyphs take the cursor from column 1 to 5; the bell takes no cell.
  EXPECT_EQ(cursor(), std::make_pair(1, 5));
  ASSERT_EQ(machine.host.tones().size(), 1u);  // the bell
}

TEST_F(TextOutputTest, FormFeedClearsOnlyTheWindow) {
  screen.printText("outside", Ending::none);
  screen.setTextWindow(3, 4);
  screen.printText("inside", Ending::lineEnd);
  screen.printText("\x0c", Ending::none);
  EXPECT_EQ(textAt(screen, 1, 1, 7), "outside");
  EXPECT_EQ(textAt(screen, 3, 1, 6), "      ");
  EXPECT_EQ(cursor(), std::make_pair(3, 1));
}

TEST_F(TextOutputTest, TextModeScrollsOnlyTheWindowInItsBackground) {
  screen.setTextPosition(19, 1);
  screen.printText("above", Ending::none);
  screen.setTextWindow(20, 25);
  screen.printText("lost", Ending::lineEnd);
  screen.printText("kept", Ending::none);
  screen.setTextPosition(25, 1);
  screen.setTextColour(14, 2);
  // An empty string still performs its ending. On the window's bottom row that scrolls by one
  // line: "kept" goes from row 21 to 20 and "lost" drops off the top.
  screen.printText("", Ending::lineEnd);
  EXPECT_EQ(textAt(screen, 19, 1, 5), "above");
  EXPECT_EQ(textAt(screen, 20, 1, 4), "kept");
  // The row scrolled in takes the colours current at that moment: background 2 in the high four
  // bits and foreground 14 in the low four give 0x2E.
  EXPECT_EQ(screen.cell(25, 1), (device::TextCell{' ', 0x2E}));
  EXPECT_EQ(cursor(), std::make_pair(25, 1));
}

TEST_F(TextOutputTest, GraphicsLineEndScrollsWindowPixels) {
  // After the switch the window is rows 1 to 29; row 30 (pixels 464 to 479) lies below it.
  struct Case {
    int row;
    bool scrolls;
  } cases[] = {{28, false}, {29, true}, {30, true}};
  for (const auto& c : cases) {
    // Asking for the mode already in use clears nothing, so each case goes through text mode to
    // get a blank screen and a reset window.
    screen.setScreenMode(ScreenMode::text80x25);
    screen.setScreenMode(ScreenMode::colour640x480);
    screen.fillBox(0, 16, 7, 16, 5);    // top pixel row of text row 2
    screen.fillBox(0, 450, 7, 450, 6);  // inside text row 29
    screen.fillBox(0, 470, 7, 470, 7);  // text row 30, outside the window
    screen.setTextPosition(c.row, 1);
    screen.printText("", Ending::lineEnd);
    SCOPED_TRACE(c.row);
    EXPECT_EQ(screen.readPixel(0, 470), 7);
    if (c.scrolls) {
      EXPECT_EQ(screen.readPixel(0, 0), 5);
      EXPECT_EQ(screen.readPixel(0, 434), 6);
      for (int y = 448; y <= 463; ++y) ASSERT_EQ(screen.readPixel(0, y), 0) << y;
      EXPECT_EQ(cursor(), std::make_pair(29, 1));
    } else {
      EXPECT_EQ(screen.readPixel(0, 16), 5);
      EXPECT_EQ(screen.readPixel(0, 450), 6);
      // From row 28 the cursor simply moves down to 29. The scrolling cases end on the same row,
      // even the one that starts on row 30 below the window.
      EXPECT_EQ(cursor(), std::make_pair(29, 1));
    }
  }
}

TEST_F(TextOutputTest, GraphicsGlyphsUseForegroundAndBlankTheirCell) {
  screen.setScreenMode(ScreenMode::colour640x480);
  // Colour 3 is neither the text colour nor the background, so any pixel the glyph fails to
  // overwrite trips the assertion below.
  screen.fillBox(0, 0, 7, 15, 3);
  screen.setTextColour(14);
  screen.printText("\xdb", Ending::none);  // the full block covers the whole cell
  int lit = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      int p = screen.readPixel(x, y);
      ASSERT_TRUE(p == 14 || p == 0);
      lit += p == 14;
    }
  // The cell has 8 x 16 = 128 pixels.
  EXPECT_GT(lit, 100);
  screen.printText(" ", Ending::none);
  for (int x = 8; x < 16; ++x) EXPECT_EQ(screen.readPixel(x, 8), 0);
}

TEST_F(TextOutputTest, ModeRequestsClearOnlyOnARealSwitch) {
  screen.printText("hello", Ending::none);
  screen.setScreenMode(ScreenMode::text80x25);
  EXPECT_EQ(textAt(screen, 1, 1, 5), "hello");
  // Leaving text mode and coming back is a real switch, unlike the request above, so the text goes
  // and the cursor returns home.
  screen.setScreenMode(ScreenMode::twoColour640x200);
  screen.setScreenMode(ScreenMode::text80x25);
  EXPECT_EQ(textAt(screen, 1, 1, 5), "     ");
  // The default window stops at row 24, so row 25 does not scroll with it.
  EXPECT_EQ(screen.textState().windowBottom, 24);
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(TextOutputTest, IllegalPositionsAndWindowsStop) {
  screen.setTextWindow(20, 24);
  // Row 19 is on the screen but above the window, which is enough to refuse it.
  EXPECT_THROW(screen.setTextPosition(19, 1), ErrorStop);
  EXPECT_NO_THROW(screen.setTextPosition(25, 1));  // the bottom row of the screen is allowed
  EXPECT_THROW(screen.setTextPosition(20, 81), ErrorStop);
  EXPECT_THROW(screen.setTextPosition(20, 0), ErrorStop);
  EXPECT_THROW(screen.setTextWindow(0, 5), ErrorStop);
  EXPECT_THROW(screen.setTextWindow(6, 5), ErrorStop);
  EXPECT_THROW(screen.setTextWindow(1, 26), ErrorStop);
  EXPECT_THROW(screen.setTextColour(32), ErrorStop);
  EXPECT_THROW(screen.setTextColour(7, 8), ErrorStop);
  screen.setScreenMode(ScreenMode::colour640x480);
  // The limit depends on the mode: text mode takes foreground 17, while this mode refuses 16.
  EXPECT_THROW(screen.setTextColour(16), ErrorStop);
  EXPECT_NO_THROW(screen.setTextPosition(30, 80));
}

TEST_F(TextOutputTest, BlinkingForegroundSetsTheBlinkBit) {
  screen.setTextColour(17, 3);
  screen.printText("z", Ending::none);
  // Foreground 17 is 16 + 1: the 16 becomes the blink bit 0x80 and the 1 stays in the low four
  // bits. Background 3 adds 0x30, which makes 0xB1.
  EXPECT_EQ(screen.cell(1, 1).attribute, 0x80 | 0x30 | 0x01);
}

TEST_F(TextOutputTest, RewritingTheSameTextIsNoChange) {
  screen.setTextPosition(3, 3);
  screen.printText("same", Ending::none);
  auto version = screen.version();
  screen.setTextPosition(3, 3);
  screen.printText("same", Ending::none);
  // Neither the cursor moves nor writing identical cells may alter the version; one changed
  // letter, as below, must.
  EXPECT_EQ(screen.version(), version);
  screen.setTextPosition(3, 3);
  screen.printText("sane", Ending::none);
  EXPECT_NE(screen.version(), version);
}

}  // namespace
}  // namespace riverlink
