// The title, the main menu, the piece-set panel and the ends of the system, driven from start-up.
#include <gtest/gtest.h>

#include "support/system_run.h"

namespace riverlink {
namespace {

using device::ScreenMode;
using testing::fKey;
using testing::SystemRun;

TEST(MenuTest, TitleThenMenuThenPlayWithTheStandardPieces) {
  SystemRun s;
  s.script().key("t", 1).key("3", 1).key("x", 1).key("1", 1);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(s.pc.screen.mode(), ScreenMode::colour640x480);
  EXPECT_EQ(s.toneFrequencies(), (std::vector<int>{523, 12000, 15000, 15000, 10000}));
  EXPECT_EQ(testing::testPieceAt(s.pc.screen, 25, 25), 1);  // side one's chariot, standard set
  EXPECT_EQ(s.sent(), "");                                  // PLAY opens no link
}

TEST(MenuTest, TheTitleLogoRisesToRowsFifteenToTwentyFour) {
  SystemRun s;
  EXPECT_FALSE(s.run());  // waits at the title
  EXPECT_EQ(s.textRow(14, 1, 80), std::string(80, ' '));
  EXPECT_EQ(s.textRow(17, 7, 35), "             RIVERLINK             ");
  EXPECT_EQ(s.textRow(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(s.pc.screen.cell(15, 6).attribute, 0x09);
}

TEST(MenuTest, MenuShowsItsItemsAndIgnoresOtherKeys) {
  SystemRun s;
  s.script().key("t", 1).key("0", 1).key("5", 1).key("9", 1).extendedKey(59, 1).key("\r", 1);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(s.textRow(5, 1, 13), "  MAIN MENU  ");
  EXPECT_EQ(s.textRow(9, 1, 13), "  (3) PLAY   ");
  EXPECT_EQ(s.pc.screen.cell(9, 1).attribute, 0x31);  // blue on cyan
  EXPECT_EQ(s.pc.screen.mode(), ScreenMode::text80x25);
  EXPECT_EQ(s.toneFrequencies(), std::vector<int>{523});
}

TEST(MenuTest, CancelWithoutALinkClearsAndBeepsBothCases) {
  for (const char* key : {"C", "c"}) {
    SystemRun s;
    s.script().key("t", 1).key(key, 1);
    EXPECT_FALSE(s.run());
    EXPECT_EQ(s.toneFrequencies(), (std::vector<int>{523, 800})) << key;  // the bell
    EXPECT_EQ(s.textRow(5, 1, 13), "  MAIN MENU  ");                      // drawn again
  }
}

TEST(MenuTest, ExitEndsTheSystemWithTheSilencingTone) {
  SystemRun s;
  s.script().key("t", 1).key("4", 1);
  auto silencedBefore = s.host.silencedAt().size();
  EXPECT_TRUE(s.run());
  EXPECT_EQ(s.exitStatus, 0);
  EXPECT_EQ(s.toneFrequencies(), std::vector<int>{523});
  EXPECT_GT(s.host.silencedAt().size(), silencedBefore + 1);  // the menu pass and the end
  EXPECT_EQ(s.pc.screen.textState().row, 24);
}

// Ports 3 and 4 are serial ports like the first two: WAIT and DIAL open them, send their
// commands there and start the game on their carrier.
TEST(MenuTest, PortsThreeAndFourCarryALinkToo) {
  for (int port : {3, 4}) {
    std::string digit = std::to_string(port);
    SystemRun wait(SystemRun::Pieces::test, SystemRun::Start::atTitle, port);
    wait.script().key("t", 1).key("2", 1).key(digit, 1).key("1", 3).wait(5);
    EXPECT_FALSE(wait.run()) << port;
    EXPECT_EQ(wait.pc.screen.mode(), ScreenMode::colour640x480) << port << ": the game started";
    EXPECT_EQ(wait.sent(), "ATS0=1\r\r") << port;

    SystemRun dial(SystemRun::Pieces::test, SystemRun::Start::atTitle, port);
    dial.script().key("t", 1).key("1", 1).key(digit, 1).typeText("42\r", 1).wait(2);
    EXPECT_FALSE(dial.run()) << port;
    EXPECT_EQ(dial.sent().substr(0, 7), "ATDT42\r") << port;
  }
}

TEST(MenuTest, PieceSetPanelAcceptsOnlyOneAndTwo) {
  SystemRun s;
  s.script().key("t", 1).key("3", 1).key("3", 1).extendedKey(60, 1).key("2", 1);
  EXPECT_FALSE(s.run());
  // "3" and F2 (two key bytes) each sound 15000 and are ignored; "2" picks the custom set.
  EXPECT_EQ(s.toneFrequencies(), (std::vector<int>{523, 12000, 15000, 15000, 15000, 15000, 10000}));
  EXPECT_EQ(testing::testPieceAt(s.pc.screen, 25, 25), testing::kCustomMarker + 1);
}

TEST(MenuTest, PieceSetPanelCoversColumnsEightTo58) {
  SystemRun s;
  s.script().key("t", 1).key("3", 1);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(s.textRow(11, 8, 51), "   [1]  Use standard pieces                        ");
  EXPECT_EQ(s.pc.screen.cell(11, 12).attribute, 0x2E);  // the digit in yellow on green
  EXPECT_EQ(s.pc.screen.cell(17, 8).attribute, 0x21);
  EXPECT_EQ(s.textRow(5, 1, 13), "  MAIN MENU  ");  // the menu stays around the panel
}

TEST(MenuTest, F9ShowsTheTitleAgainAndF10EndsTheSystem) {
  SystemRun s;
  s.script().key("t", 1).key("3", 1).key("1", 1).key(fKey(9), 5);
  s.script().key("t", 3).key("3", 1).key("2", 1).key(fKey(10), 5);
  EXPECT_TRUE(s.run());
  EXPECT_EQ(s.exitStatus, 0);
  auto tones = s.toneFrequencies();
  EXPECT_EQ(std::count(tones.begin(), tones.end(), 523), 2);
}

}  // namespace
}  // namespace riverlink
