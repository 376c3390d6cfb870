// Playing the computer in the real program: DIAL ENGINE1 from the menu, four moves dragged with
// the X server's mouse and the engine's reply to each seen on the board, then "hint" and "undo"
// typed in the message line, and F10 leaving no engine behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "board_picture.h"
#include "colours.h"
#include "engine/xiangqi_rules.h"
#include "main_menu_walk.h"
#include "message_line.h"
#include "program_player.h"
#include "retry_note.h"
#include "screen_checks.h"
#include "support/process_stat.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using e2e::Capture;
using e2e::Cells;
using e2e::isMenu;
using e2e::isPieceChoice;
using e2e::onGameScreen;
using e2e::ProgramPlayer;
using e2e::rowShows;
using e2e::say;
using e2e::textMode;

constexpr const char* kEngine = "/usr/games/fairy-stockfish";

// A received message is shown on row 28 after "Current message:  ", from column 19; the
// computer's answers run past column 26, the words typed to it do not.
bool showsLongMessage(const Capture& c) {
  return onGameScreen(c) && rowShows(c, 28, 9, 27, 60);
}

game::Grid gridOf(const Cells& cells) {
  game::Grid grid;
  for (int c = 1; c <= e2e::kColumns; ++c)
    for (int r = 1; r <= e2e::kRows; ++r)
      grid.at(c, r) = static_cast<game::PieceCode>(cells.at(c, r));
  return grid;
}

Cells cellsOf(const game::Grid& grid) {
  Cells cells;
  for (int c = 1; c <= e2e::kColumns; ++c)
    for (int r = 1; r <= e2e::kRows; ++r) cells.at(c, r) = grid.at(c, r);
  return cells;
}

void toMainMenu(ProgramPlayer& player) {
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
    if (isMenu(player.screenshot())) break;
    player.press("space");
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(player.waitForScreen(isMenu, 1s)) << "never reached the menu";
}

TEST(EngineGameTest, DiallingTheComputerPlaysHintsTakesBackAndEndsWithNothingLeft) {
  if (!std::filesystem::exists(kEngine)) GTEST_SKIP() << "fairy-stockfish is not installed";
  ProgramPlayer player("the player", {}, 0);
  toMainMenu(player);
  ASSERT_NO_FATAL_FAILURE(e2e::toDialNumber(player));
  ASSERT_TRUE(player.type("ENGINE1", [](const Capture& c, std::size_t typed) {
    return rowShows(c, 21, 12, 24 + static_cast<int>(typed), 24 + static_cast<int>(typed));
  }));
  player.press("Return");
  ASSERT_TRUE(player.waitForScreen(isPieceChoice, 20s)) << "the computer never answered";
  ASSERT_TRUE(player.pressUntil("1", onGameScreen)) << "no game screen";
  const e2e::PieceReader reader(player.last());
  ASSERT_TRUE(player.waitForScreen(showsLongMessage)) << "no greeting from the computer";
  std::set<pid_t> engines = testing::childrenOf(player.process().pid());
  EXPECT_EQ(engines.size(), 1u) << "one engine runs for the call";

  // Four moves, each the first legal one of a few the test likes; each answered on the board.
  game::Grid grid = gridOf(Cells::startingPosition());
  game::Grid beforeLast = grid;
  for (int turn = 0; turn < 4; ++turn) {
    auto moves = engine::legalMoves(grid, engine::Side::red);
    ASSERT_FALSE(moves.empty());
    auto move = moves[(turn * 7) % moves.size()];
    ASSERT_TRUE(player.drag(player.last(), move.sc, move.sr, move.dc, move.dr)) << "move " << turn;
    beforeLast = grid;
    game::movePiece(grid, move.sc, move.sr, move.dc, move.dr);
    game::refillTrays(grid);
    const Cells afterRed = cellsOf(grid);
    // The screen shows a legal black move made on the board after red's.
    std::optional<game::Grid> answered;
    ASSERT_TRUE(player.waitForScreen(
        [&](const Capture& c) {
          if (!onGameScreen(c)) return false;
          Cells seen = reader.read(c);
          if (seen == afterRed) return false;
          for (auto reply : engine::legalMoves(grid, engine::Side::black)) {
            game::Grid next = grid;
            game::movePiece(next, reply.sc, reply.sr, reply.dc, reply.dr);
            if (cellsOf(next) == seen) {
              answered = next;
              return true;
            }
          }
          return false;
        },
        20s))
        << "no legal reply shown after move " << turn << e2e::describe(reader.read(player.last()));
    grid = *answered;
  }

  // "hint": an answer in the message line, the board as it was.
  const auto boardBefore = reader.read(player.last());
  say(player, "hint");
  // The word typed shows first (the engine thinks half a second over a hint), then the answer.
  ASSERT_TRUE(player.waitForScreen([&](const Capture& c) {
    return onGameScreen(c) && rowShows(c, 28, 9, 19, 22) && !showsLongMessage(c);
  })) << "the word typed is not shown";
  ASSERT_TRUE(player.waitForScreen([&](const Capture& c) {
    return showsLongMessage(c) && reader.read(c) == boardBefore;
  })) << "no hint";
  // "undo": the board before the last pair of moves, sent back as a position.
  say(player, "undo");
  const Cells taken = cellsOf(beforeLast);
  ASSERT_TRUE(player.waitForScreen([&](const Capture& c) {
    return onGameScreen(c) && reader.read(c) == taken;
  })) << "undo did not take back the last pair of moves"
      << e2e::describe(reader.read(player.last()));

  EXPECT_EQ(player.endWithF10(), 0) << "F10 ends the program";
  for (pid_t engine : engines) {
    EXPECT_NE(::kill(engine, 0), 0) << "the engine " << engine << " outlived the program";
  }
}

// Without the engine the call does not come, and the prompt rows say why: "The engine did not
// start: no engine program at ..." runs on row 24 far past what "Calling ..." reaches.
TEST(EngineGameTest, AMissingEngineIsToldOnTheDialRows) {
  ProgramPlayer player("the player", {"--engine", "/usr/games/no-such-uci-engine"}, 0);
  toMainMenu(player);
  player.press("1");
  ASSERT_TRUE(player.waitForScreen([](const Capture& c) { return rowShows(c, 20, 12); }));
  player.press("1");
  ASSERT_TRUE(player.waitForScreen([](const Capture& c) { return rowShows(c, 21, 12); }));
  ASSERT_TRUE(player.type("ENGINE", [](const Capture& c, std::size_t typed) {
    return rowShows(c, 21, 12, 24 + static_cast<int>(typed), 24 + static_cast<int>(typed));
  }));
  player.press("Return");
  EXPECT_TRUE(player.waitForScreen([](const Capture& c) {
    return textMode(c) && rowShows(c, 24, 11, 50, 66);
  })) << "no word of the missing engine on the prompt rows";
  ASSERT_TRUE(player.pressUntil("c", isMenu)) << "C cancels the dial";
  player.press("4");
  EXPECT_EQ(player.process().waitForExit(15s), 0) << "EXIT ends the program";
}

}  // namespace
}  // namespace riverlink
