// Moving pieces with the pointer and the keyboard, the move's bytes to the peer, and the
// peer's moves repeated here.
#include <gtest/gtest.h>

#include "board/board_display.h"
#include "board/piece_moves.h"
#include "board/pointer_shapes.h"
#include "flow/game_setup.h"
#include "line/cable/test_cable.h"
#include "support/headless_pc.h"
#include "support/test_pieces.h"

namespace riverlink {
namespace {

using host::headless::ScriptEnded;

const std::string kEnter = "\r";
const std::string kUp("\0H", 2), kDown("\0P", 2), kLeft("\0K", 2), kRight("\0M", 2);

// The game screen with the starting position, turns run by the test until the script ends.
class PieceMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeTestPieces(assets);
    flow::prepareGame(pc, state, 1);
    flow::openGameScreen(pc);
    board::redrawGameScreen(pc, state);
    state.redrawFlag = false;
  }
  // Turns until one sets the redraw flag; the script running out ends the turns too.
  bool runTurns() {
    try {
      while (!state.redrawFlag) board::pointerStep(pc, state, pc.keyboard.readKey());
    } catch (const ScriptEnded&) {
    }
    return state.redrawFlag;
  }
  // The point of a cell, where the pointer takes a piece.
  static std::pair<int, int> point(int c, int r) { return {40 * c + 5, 40 * r + 5}; }

  line::cable::TestCable cable;
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
  device::Pc pc{host, {dir.path(), assets.path()}, {cable.end(0), nullptr}};
  game::GameState state;
};

TEST_F(PieceMovesTest, DragMovesAPieceWithTheBytesToThePeer) {
  pc.files.openSerial("1");
  state.linkOpen = true;
  auto [x, y] = point(1, 1);
  host.mouse(x, y)
      .buttons(true, false, 1)
      .mouse(125, 125, 2)
      .mouse(130, 128, 1)
      .buttons(false, false, 1);
  EXPECT_TRUE(runTurns());
  EXPECT_EQ(state.grid.at(1, 1), 0);
  EXPECT_EQ(state.grid.at(3, 3), 1);
  EXPECT_EQ(cable.takeSent(0), std::string("\xff\x01\x01\x03\x03"));
  EXPECT_EQ(host.toneFrequencies(), std::vector<int>{12000});
  EXPECT_EQ(pc.pointer.shape().hotX, board::kRingHotX);  // the ring until the redraw
  // The square the piece left has been flashed down to the play-area colour.
  EXPECT_EQ(pc.screen.readPixel(24, 24), 8);
  board::redrawGameScreen(pc, state);
  EXPECT_EQ(testing::testPieceAt(pc.screen, 105, 105), 1);
  EXPECT_EQ(pc.pointer.shape().hotX, board::kArrowHotX);
}

TEST_F(PieceMovesTest, ShortClickDropsOnTheSameCell) {
  pc.files.openSerial("1");
  state.linkOpen = true;
  game::Grid before = state.grid;
  auto [x, y] = point(10, 5);
  host.mouse(x, y).buttons(true, false, 1).buttons(false, false, 0.1);
  EXPECT_TRUE(runTurns());
  EXPECT_EQ(state.grid, before);
  EXPECT_EQ(cable.takeSent(0), std::string("\xff\x0a\x05\x0a\x05"));
}

TEST_F(PieceMovesTest, PressOnTheBackgroundDoesNothing) {
  auto [x, y] = point(5, 5);  // an empty point: board line colour
  host.mouse(x + 20, y + 20).buttons(true, false, 1).wait(3).buttons(false, false);
  EXPECT_FALSE(runTurns());
  EXPECT_TRUE(host.tones().empty());
  EXPECT_TRUE(pc.pointer.visible());  // every hide was matched by a show
}

TEST_F(PieceMovesTest, EnterPicksUpAndDropsWithArrowSteeringClampedAtTheEdge) {
  auto [x, y] = point(1, 9);  // side one's chariot at the bottom-left corner
  host.mouse(x, y).key(kEnter, 1);
  host.key(kDown, 1).key(kDown, 1).key(kLeft, 1);  // already at the range's edge: y 365, x 45
  host.buttons(true, false, 1)
      .buttons(false, false, 1);  // mouse buttons do not drop a keyboard pick
  host.key(kRight, 1).key(kRight, 1).key(kRight, 1).key(kRight, 1).key(kUp, 1).key(kEnter, 1);
  EXPECT_TRUE(runTurns());
  EXPECT_EQ(pc.pointer.pointerRead(), std::make_pair(85, 355));
  EXPECT_EQ(state.grid.at(1, 9), 0);
  EXPECT_EQ(state.grid.at(2, 9), 1);
}

TEST_F(PieceMovesTest, LeftPixelColumnOfAPictureNamesTheNeighbouringCell) {
  // The cannon at (3, 2): its picture spans x 105 to 144; x 105 belongs to column 2.
  host.mouse(105, 85).buttons(true, false, 1).buttons(false, false, 1);
  EXPECT_TRUE(runTurns());
  EXPECT_EQ(state.grid.at(3, 2), 6);          // the empty source cell (2, 2) gave nothing to move
  EXPECT_EQ(pc.screen.readPixel(70, 70), 8);  // but (2, 2) was flashed, the cannon's neighbour
}

TEST_F(PieceMovesTest, RightButtonAndStarRepaintTheBoard) {
  host.buttons(false, true, 1);
  EXPECT_TRUE(runTurns());
  EXPECT_EQ(pc.screen.readPixel(45, 45), 8);  // pieces and lines wiped until the redraw
  state.redrawFlag = false;
  host.buttons(false, false, 1);
  board::redrawGameScreen(pc, state);
  board::pointerStep(pc, state, "*");
  EXPECT_TRUE(state.redrawFlag);
  EXPECT_EQ(pc.screen.readPixel(45, 45), 8);
}

TEST_F(PieceMovesTest, ReplayMoveAppliesThePeersMove) {
  board::replayMove(pc, state, 10, 1, 10, 4);
  EXPECT_TRUE(state.redrawFlag);
  EXPECT_EQ(state.grid.at(10, 1), 0);
  EXPECT_EQ(state.grid.at(10, 4), 11);
  EXPECT_TRUE(host.tones().empty());

  state.redrawFlag = false;
  game::Grid before = state.grid;
  board::replayMove(pc, state, 250, 1, 3, 3);  // no such cell: ignored
  board::replayMove(pc, state, 1, 1, 3, 200);
  EXPECT_EQ(state.grid, before);
  EXPECT_FALSE(state.redrawFlag);
}

TEST_F(PieceMovesTest, NoBytesWithoutALink) {
  auto [x, y] = point(1, 1);
  host.mouse(x, y).buttons(true, false, 1).buttons(false, false, 1);
  EXPECT_TRUE(runTurns());
  EXPECT_EQ(cable.sentLog(0), "");
}

}  // namespace
}  // namespace riverlink
