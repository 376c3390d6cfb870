// The board model: the starting position, the trays, moves and the pixel-to-line mapping.
#include <gtest/gtest.h>

#include <map>

#include "game/grid.h"

namespace riverlink {
namespace {

using game::Grid;

// Counts the pieces by code over columns 1 to 10 only, so whatever lies in columns 11 to 13 never
// enters a total. Empty cells are skipped, which lets a whole-map comparison fail on a missing
// code as well as on an unexpected one.
std::map<int, int> countPlayArea(const Grid& grid) {
  std::map<int, int> counts;
  for (int c = 1; c <= 10; ++c)
    for (int r = 1; r <= 9; ++r)
      if (grid.at(c, r)) ++counts[grid.at(c, r)];
  return counts;
}

TEST(GridTest, StartingPositionHasSixteenPiecesASideAndLeavesTheTrays) {
  Grid grid;
  // Planted before the call, so that a newPosition which cleared or refilled columns 11 to 13
  // would be caught below.
  grid.at(11, 4) = 3;
  grid.at(12, 9) = 17;
  game::newPosition(grid);
  std::map<int, int> expected = {{1, 2},  {2, 2},  {3, 2},  {4, 2},  {5, 1},  {6, 2},  {7, 5},
                                 {11, 2}, {12, 2}, {13, 2}, {14, 2}, {15, 1}, {16, 2}, {17, 5}};
  EXPECT_EQ(countPlayArea(grid), expected);
  EXPECT_EQ(grid.at(1, 5), 5);
  EXPECT_EQ(grid.at(10, 5), 15);
  EXPECT_EQ(grid.at(3, 2), 6);
  EXPECT_EQ(grid.at(8, 8), 16);
  EXPECT_EQ(grid.at(11, 4), 3);  // columns 11 to 13 wait for the refill
  EXPECT_EQ(grid.at(12, 9), 17);
}

TEST(GridTest, RefillPutsTheTraysBackAndEmptiesTheDiscardColumn) {
  Grid grid;
  grid.at(11, 4) = 3;
  grid.at(12, 9) = 17;
  grid.at(13, 5) = 0;  // a general taken from the tray
  game::refillTrays(grid);
  for (int r = 1; r <= 9; ++r) {
    EXPECT_EQ(grid.at(11, r), 0);
    // Rows 1 to 7 get codes 11 to 17 and rows 8 and 9 are emptied, so the 17 planted in row 9 has
    // to go.
    EXPECT_EQ(grid.at(12, r), r <= 7 ? 10 + r : 0);
    EXPECT_EQ(grid.at(13, r), r <= 7 ? r : 0);
  }
}

TEST(GridTest, MovePieceCases) {
  Grid start;
  game::newPosition(start);
  game::refillTrays(start);
  struct Case {
    const char* name;
    int sc, sr, dc, dr;
    // An empty list means the move must be refused and leave the grid untouched.
    std::vector<std::tuple<int, int, int>> changed;  // column, row, code afterwards
  } cases[] = {
      {"from an empty cell", 5, 5, 1, 1, {}},
      {"onto its own cell", 1, 1, 1, 1, {}},
      {"to an empty point", 3, 2, 3, 5, {{3, 2, 0}, {3, 5, 6}}},
      {"capture", 3, 2, 10, 2, {{3, 2, 0}, {10, 2, 6}}},
      {"from a tray", 13, 5, 5, 5, {{13, 5, 0}, {5, 5, 5}}},
      {"onto the discard column", 1, 1, 11, 3, {{1, 1, 0}, {11, 3, 1}}},
      {"off the grid", 1, 1, 200, 3, {}},
      {"from off the grid", 14, 0, 1, 1, {}},
  };
  for (const auto& c : cases) {
    // Only the listed cells are altered in the expected copy, so comparing whole grids also
    // catches a stray write, such as a captured piece turning up in column 11.
    Grid grid = start, expected = start;
    for (auto [column, row, code] : c.changed)
      expected.at(column, row) = static_cast<game::PieceCode>(code);
    game::movePiece(grid, c.sc, c.sr, c.dc, c.dr);
    EXPECT_EQ(grid, expected) << c.name;
  }
  // A negative code does not count as a piece to move, although it is not zero.
  Grid negative;
  negative.at(2, 2) = -3;
  game::movePiece(negative, 2, 2, 3, 3);
  EXPECT_EQ(negative.at(2, 2), -3);
  EXPECT_EQ(negative.at(3, 3), 0);
}

TEST(GridTest, CaptureLeavesOnePieceFewer) {
  Grid grid;
  game::newPosition(grid);
  game::movePiece(grid, 1, 1, 10, 1);
  int total = 0;
  for (auto [code, n] : countPlayArea(grid)) total += n;
  // Of the 32 pieces at the start, the one on the target cell is overwritten.
  EXPECT_EQ(total, 31);
}

TEST(GridTest, PixelToIndexTable) {
  // Each line takes 40 pixels: 26 to 65 give 1, 66 to 105 give 2. Results are not clamped to the
  // grid, so 25 gives 0 and -100 gives -3; callers have to check the range.
  std::pair<int, int> cases[] = {{45, 1},   {65, 1},   {66, 2},   {85, 2},   {105, 2},
                                 {106, 3},  {365, 9},  {445, 11}, {525, 13}, {544, 13},
                                 {26, 1},   {25, 0},   {385, 9},  {386, 10}, {425, 10},
                                 {426, 11}, {505, 12}, {506, 13}, {545, 13}, {-100, -3}};
  for (auto [v, index] : cases) EXPECT_EQ(game::pixelToIndex(v), index) << v;
}

}  // namespace
}  // namespace riverlink
