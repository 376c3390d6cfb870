// Saving and loading positions: the file layout, the dialogs, the load list and the bytes the
// peer receives.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/grid.h"
#include "saved_game/saved_game_file.h"
#include "support/caught_run.h"
#include "support/system_run.h"

namespace riverlink {
namespace {

using testing::fileBytes;
using testing::fKey;
using testing::SystemRun;

void startGame(SystemRun& s) {
  s.script().key("t", 1).key("3", 1).key("1", 1).wait(5);
}
void startLinkedGame(SystemRun& s) {
  s.script().key("t", 1).key("2", 1).key("1", 1).key("1", 3).wait(5);
}

// Keys spaced out: the buffer holds 15.
void typeSlowly(SystemRun& s, std::string_view text) {
  for (char c : text) s.script().key(std::string(1, c), 1);
}

std::string savedFile(std::string_view description, const game::Grid& grid) {
  auto cells = saved_game::cellBytes(grid);
  return std::string(description) + "\r\n" + std::string(cells.begin(), cells.end());
}

// Starts a game and opens the load list; its rows 11 to 20 land in `rows` once it shows.
void openLoadList(SystemRun& s, std::vector<std::string>& rows) {
  startGame(s);
  s.script().key(fKey(3), 1);
  s.script().then(
      [&s, &rows](device::Pc&) {
        for (int row = 11; row <= 20; ++row) rows.push_back(s.textRow(row, 1, 80));
      },
      2);
}

const std::vector<int> kStartingFile = {
    78, 69, 87, 13, 10,                                                     // "NEW"
    1,  2,  3,  4,  5,  4,  3,  2, 1,  0,  0,  0,  0,  0,  0,  0,  0,  0,   // columns 1, 2
    0,  6,  0,  0,  0,  0,  0,  6, 0,  7,  0,  7,  0,  7,  0,  7,  0,  7,   // 3, 4
    0,  0,  0,  0,  0,  0,  0,  0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   // 5, 6
    17, 0,  17, 0,  17, 0,  17, 0, 17, 0,  16, 0,  0,  0,  0,  0,  16, 0,   // 7, 8
    0,  0,  0,  0,  0,  0,  0,  0, 0,  11, 12, 13, 14, 15, 14, 13, 12, 11,  // 9, 10
    0,  0,  0,  0,  0,  0,  0,  0, 0,                                       // 11
    11, 12, 13, 14, 15, 16, 17, 0, 0,  1,  2,  3,  4,  5,  6,  7,  0,  0,   // 12, 13
};

TEST(SavedGamesTest, SavingTheStartingPositionGivesThe122BytesOfTheLayout) {
  SystemRun s;
  startGame(s);
  s.script().key(fKey(2), 1).key("\x1b", 1).key("x", 1).key("\r", 1).key("3", 1);  // only a digit
                                                                                   // passes
  typeSlowly(s, "NEW");
  s.script().key("\r", 1);
  EXPECT_FALSE(s.run());
  std::string expected(kStartingFile.begin(), kStartingFile.end());
  EXPECT_EQ(fileBytes(s.dir.path() / "CC3.SAV"), expected);
  EXPECT_EQ(s.sent(), "");                                  // no link, nothing sent
  EXPECT_EQ(s.textRow(28, 1, 20), "Current message:    ");  // the bar is back
}

TEST(SavedGamesTest, EmptyDescriptionGives119BytesAndSavingReplacesTheSlot) {
  SystemRun s;
  s.dir.write("CC0.SAV", std::vector<std::uint8_t>(500, 'o'));
  startGame(s);
  s.script().key(fKey(2), 1).key("0", 1).key("\r", 1);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(fileBytes(s.dir.path() / "CC0.SAV").size(), 119u);
}

TEST(SavedGamesTest, SaveThenLoadRestoresEveryCellAndListsDescriptionsAsTyped) {
  SystemRun s;
  startGame(s);
  // Move side one's chariot from (1, 1) into (5, 5), save that, start again, load it back.
  s.script().mouse(45, 45, 1).buttons(true, false, 1).mouse(205, 205, 1).buttons(false, false, 1);
  s.script().key(fKey(2), 3).key("7", 1);
  typeSlowly(s, "  a, \"b\"");
  s.script().key("\r", 1).key(fKey(4), 3);
  s.script().key(fKey(3), 3);
  std::string listed;
  s.script().then([&](device::Pc&) { listed = s.textRow(18, 8, 14); }, 2);
  s.script().key("7", 1).wait(3);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(listed, "7 -   a, \"b\"  ");
  game::Grid moved;
  game::newPosition(moved);
  game::movePiece(moved, 1, 1, 5, 5);
  game::refillTrays(moved);
  EXPECT_EQ(testing::testPieceAt(s.pc.screen, 185, 185), 1);
  EXPECT_EQ(testing::testPieceAt(s.pc.screen, 25, 25), -1);
  EXPECT_EQ(fileBytes(s.dir.path() / "CC7.SAV"), savedFile("  a, \"b\"", moved));
}

TEST(SavedGamesTest, LoadListCopesWithMissingEmptyShortAndLongFiles) {
  SystemRun s;
  game::Grid odd;
  odd.at(2, 2) = 8;
  odd.at(3, 3) = 200;
  odd.at(4, 4) = 26;  // a grid byte, not the end of a text
  odd.at(1, 1) = 1;
  auto oddFile = savedFile("odd", odd);
  s.dir.write("CC1.SAV", std::vector<std::uint8_t>(oddFile.begin(), oddFile.end()));
  s.dir.write("CC2.SAV", {});
  s.dir.write("CC3.SAV", {'s', 'h', 'o', 'r', 't', 13, 10, 1, 2, 3});
  std::string longLine(200, 'L');
  s.dir.write("CC4.SAV", std::vector<std::uint8_t>(longLine.begin(), longLine.end()));
  std::vector<std::string> rows;
  openLoadList(s, rows);
  s.script().key("0", 1).key("2", 1).key("3", 1).key("1", 1).wait(
      3);  // missing, empty, short: ignored
  EXPECT_FALSE(s.run());
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].substr(7, 10), "0 -       ");
  EXPECT_EQ(rows[1].substr(7, 10), "1 - odd   ");
  EXPECT_EQ(rows[3].substr(7, 10), "3 - short ");
  // The 200-character description does not fit after "4 - ": it starts on the next row and
  // wraps over three rows, where the later slots are then printed at their own places.
  EXPECT_EQ(rows[4].substr(7, 10), "4 -       ");
  EXPECT_EQ(rows[5], std::string(7, 'L') + "5 - " + std::string(69, 'L'));
  EXPECT_EQ(rows[7].substr(0, 42), std::string(7, 'L') + "7 - " + std::string(29, 'L') + "  ");
  EXPECT_EQ(testing::testPieceAt(s.pc.screen, 25, 25), 1);        // slot 1 was loaded
  EXPECT_EQ(testing::testPieceAt(s.pc.screen, 25 + 40, 65), -1);  // code 8 draws nothing
}

// A save file is anyone's: the control bytes of its description (line feed, bell, backspace,
// tab, home, clear screen) show as their glyphs on the slot's own row, and ring nothing.
TEST(SavedGamesTest, ControlBytesInADescriptionShowAsGlyphsOnTheSlotsRow) {
  SystemRun s;
  const std::string controls = "a\nb\a\b\t\v\fc";
  auto file = savedFile(controls, game::Grid{});
  s.dir.write("CC5.SAV", std::vector<std::uint8_t>(file.begin(), file.end()));
  std::vector<std::string> rows;
  openLoadList(s, rows);
  s.script().key("5", 1).wait(3);
  EXPECT_FALSE(s.run());
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[4].substr(7, 10), "4 -       ");
  EXPECT_EQ(rows[5].substr(7, 4 + controls.size() + 2), "5 - " + controls + "  ");
  EXPECT_EQ(rows[6].substr(7, 10), "6 -       ");
  auto tones = s.toneFrequencies();
  EXPECT_EQ(std::count(tones.begin(), tones.end(), 800), 0) << "the bell rang";
}

TEST(SavedGamesTest, LinkedDialogsTellThePeer) {
  SystemRun s;
  game::Grid grid;
  game::newPosition(grid);
  auto file = savedFile("G", grid);
  s.dir.write("CC5.SAV", std::vector<std::uint8_t>(file.begin(), file.end()));
  startLinkedGame(s);
  s.script().key(fKey(2), 1).key("4", 1).key("Z", 1).key("\r", 1);
  s.script().key(fKey(3), 3).key("\x1b", 2);
  s.script().key(fKey(3), 3).key("5", 2).wait(3);
  EXPECT_FALSE(s.run());
  auto cells = saved_game::cellBytes(grid);
  EXPECT_EQ(s.sent(),
            "ATS0=1\r\r"
            " Remote is saving game to disk - Please wait ..."
            "\r   This game is now saved as 4\r"
            " Remote is loading a saved game - Please wait ..."
            "\rLOAD GAME CANCELED\r"
            " Remote is loading a saved game - Please wait ..."
            "\r\x06" +
                std::string(cells.begin(), cells.end()) + "   The game 5 is now loaded.\r");
}

}  // namespace
}  // namespace riverlink
