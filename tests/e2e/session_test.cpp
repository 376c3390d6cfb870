// A whole evening of play, as two people would have it: two riverlink processes on one X screen,
// one waiting for the call and one dialling it, played with the X server's keyboard and mouse.
// After every step both windows' pictures of the board must be alike, and show what the board
// should hold.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "board_picture.h"
#include "colours.h"
#include "line/modem_test_support.h"
#include "main_menu_walk.h"
#include "program_player.h"
#include "program_window.h"
#include "record/grid_position.h"
#include "record/legal_moves.h"
#include "record/pgn_reader.h"
#include "save_walk.h"
#include "screen_checks.h"
#include "support/fairy_stockfish.h"
#include "two_screens.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using e2e::boardsAgree;
using e2e::Capture;
using e2e::Cells;
using e2e::isMenu;
using e2e::isPieceChoice;
using e2e::isTitle;
using e2e::onGameScreen;
using e2e::ProgramPlayer;
using e2e::rowPixels;
using e2e::rowShows;
using e2e::sameScreens;
using e2e::showsOffline;
using e2e::showsOnline;
using e2e::toMainMenu;

std::vector<unsigned char> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each step's check ends the test when it fails: the steps after it build on it.
::testing::AssertionResult screensAgree(ProgramPlayer& a, ProgramPlayer& b,
                                        const e2e::ScreenTest& seen, const std::string& step) {
  if (sameScreens(a, b, seen)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the two screens differ after " << step;
}

// What each program's serial port 1 is joined to, and what the caller dials.
struct Lines {
  std::vector<std::string> waiter, caller;
  std::string number;
};

// The one game record in a player's folder, and the same without what differs by nature
// between the two PCs of a call: which of them kept it, and the date.
std::string recordOf(const ProgramPlayer& player) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(player.folder() / "games", error)) {
    auto bytes = fileBytes(entry.path());
    return {bytes.begin(), bytes.end()};
  }
  return "";
}

std::string withoutSiteAndDate(const std::string& record) {
  std::string kept;
  for (std::size_t at = 0; at < record.size();) {
    std::size_t end = std::min(record.find('\n', at), record.size());
    std::string_view line(record.data() + at, end - at);
    if (!line.starts_with("[Site ") && !line.starts_with("[Date "))
      kept += std::string(line) + "\n";
    at = end + 1;
  }
  return kept;
}

record::Position positionOf(const Cells& cells) {
  record::Position position;
  for (int column = 1; column <= 10; ++column)
    for (int row = 1; row <= 9; ++row)
      position.board[static_cast<std::size_t>(record::squareAt(row - 1, column - 1))] =
          static_cast<record::Piece>(cells.at(column, row));
  return position;
}

// Both PCs' records are the same, fairy-stockfish takes every game move for move from its FEN,
// and each game ends on the board as it stood when that game ended.
void checkRecords(const ProgramPlayer& waiter, const ProgramPlayer& caller,
                  const std::vector<Cells>& gameEnds) {
  std::string kept = recordOf(waiter);
  EXPECT_EQ(withoutSiteAndDate(kept), withoutSiteAndDate(recordOf(caller)));
  auto read = record::readRecord(kept);
  ASSERT_TRUE(std::holds_alternative<std::vector<record::RecordGame>>(read)) << kept;
  const auto& games = std::get<std::vector<record::RecordGame>>(read);
  ASSERT_EQ(games.size(), gameEnds.size()) << kept;
  auto engine = testing::FairyStockfish::start();
  if (!engine) std::cerr << "note: no " << testing::FairyStockfish::kProgram << " to replay\n";
  for (std::size_t k = 0; k < games.size(); ++k) {
    const auto& game = games[k];
    EXPECT_EQ(game.positionAfter(game.moves.size()).board, positionOf(gameEnds[k]).board)
        << "game " << k + 1 << " of\n"
        << kept;
    std::vector<std::string> played;
    for (auto move : game.moves) {
      if (!engine) break;
      EXPECT_TRUE(
          engine->legalMoves(record::fenOf(game.start), played).count(record::iccsText(move)))
          << "game " << k + 1 << ", move " << played.size() + 1;
      played.push_back(record::iccsText(move));
    }
  }
}

struct Move {
  bool byWaiter, byMouse;
  int fromColumn, fromRow, toColumn, toRow;
  const char* what;
};

// Each side plays its own pieces, by mouse and by keyboard, with captures, pieces from the
// supply trays and pieces put away into the discard column and a tray.
constexpr Move kMoves[] = {
    {true, true, 4, 5, 5, 5, "a soldier of side one forward, by mouse"},
    {false, false, 7, 5, 6, 5, "a soldier of side two forward, by keyboard"},
    {true, true, 3, 8, 10, 8, "a cannon of side one takes a horse, by mouse"},
    {false, true, 10, 9, 10, 8, "a chariot of side two takes that cannon, by mouse"},
    {true, false, 13, 1, 5, 3, "a chariot from side one's tray, by keyboard"},
    {false, false, 10, 2, 8, 3, "a horse of side two, by keyboard"},
    {true, true, 5, 5, 11, 4, "a soldier of side one into the discard column, by mouse"},
    {false, true, 12, 5, 6, 3, "a general from side two's tray, by mouse"},
    {true, false, 1, 1, 6, 3, "a chariot of side one takes that general, by keyboard"},
    {false, false, 8, 2, 12, 8, "a cannon of side two put away in its tray, by keyboard"},
};

TEST(SessionTest, TwoPlayersPlayAWholeSessionOverTheBuiltInModems) {
  // Each modem answers calls on a port of its own; the caller dials the waiter's.
  const int waiterPort = testing::freeTcpPort();
  int callerPort = testing::freeTcpPort();
  while (callerPort == waiterPort) callerPort = testing::freeTcpPort();
  Lines lines{{"--com1", "modem:" + std::to_string(waiterPort)},
              {"--com1", "modem:" + std::to_string(callerPort)},
              "127.0.0.1:" + std::to_string(waiterPort)};

  ProgramPlayer waiter("the waiting side", lines.waiter, 0);
  ProgramPlayer caller("the calling side", lines.caller, 660);

  // 1. To the menu; one waits for the call and one dials it; both take the standard pieces.
  toMainMenu(waiter, "space");
  toMainMenu(caller, "space");
  waiter.press("2");
  ASSERT_TRUE(waiter.waitForScreen([](const Capture& c) { return rowShows(c, 20, 12); }))
      << "the port prompt of WAIT";
  waiter.press("1");
  ASSERT_TRUE(waiter.waitForScreen([](const Capture& c) {
    return rowShows(c, 23, 12) || isPieceChoice(c);
  })) << "WAIT never said it waits";
  // The address the waiting player gives carries the wait's call code.
  const std::string code = waiter.callCode();
  ASSERT_EQ(code.size(), 6u) << "WAIT told no call code";
  lines.number += "/" + code;
  ASSERT_NO_FATAL_FAILURE(e2e::toDialNumber(caller));
  // The number is echoed after the prompt's 24 characters.
  ASSERT_TRUE(caller.type(lines.number, [](const Capture& c, std::size_t typed) {
    return rowShows(c, 21, 12, 24 + static_cast<int>(typed), 24 + static_cast<int>(typed));
  }));
  caller.press("Return");
  for (auto* player : {&waiter, &caller}) {
    ASSERT_TRUE(player->waitForScreen(isPieceChoice)) << player->name() << ": no piece choice";
    ASSERT_TRUE(player->pressUntil("1", [](const Capture& c) { return onGameScreen(c); }))
        << player->name() << ": no game screen";
  }
  const Cells start = Cells::startingPosition();
  e2e::PieceReader reader(waiter.last());
  ASSERT_TRUE(boardsAgree(waiter, caller, reader, start, "the start of the game"));
  // The status row may be drawn a moment after the board.
  EXPECT_TRUE(waiter.waitForScreen(showsOnline) && caller.waitForScreen(showsOnline))
      << "both are ONLINE";

  // 2. Ten moves.
  Cells board = start;
  std::vector<Cells> afterMove;
  for (const auto& move : kMoves) {
    ProgramPlayer& player = move.byWaiter ? waiter : caller;
    bool made = move.byMouse ? player.drag(player.last(), move.fromColumn, move.fromRow,
                                           move.toColumn, move.toRow)
                             : player.keyboardMove(player.last(), move.fromColumn, move.fromRow,
                                                   move.toColumn, move.toRow);
    ASSERT_TRUE(made) << move.what;
    board.move(move.fromColumn, move.fromRow, move.toColumn, move.toRow);
    afterMove.push_back(board);
    ASSERT_TRUE(boardsAgree(waiter, caller, reader, board, move.what));
  }

  // 3. A message each way: the same bar on both screens, then the key summary on both.
  auto messageShown = [](const Capture& c) { return onGameScreen(c) && rowShows(c, 28, 9); };
  auto typing = [](const Capture& c) { return onGameScreen(c) && rowShows(c, 26, 14); };
  // The message is echoed from column 30 of row 26, with the end mark right after it.
  auto echoed = [](const Capture& c, std::size_t typed) {
    return rowShows(c, 26, 14, 30 + static_cast<int>(typed), 30 + static_cast<int>(typed));
  };
  for (auto [from, text] : {std::pair{&waiter, "Hello from the waiting side"},
                            std::pair{&caller, "Thanks, a good game, shall we save it?"}}) {
    const auto barBefore = rowPixels(from->screenshot(), 28);
    from->press("Tab");
    ASSERT_TRUE(from->waitForScreen(typing)) << from->name() << ": TAB shows no prompt";
    ASSERT_TRUE(from->type(text, echoed));
    from->press("Return");
    auto newMessage = [&](const Capture& c) {
      return messageShown(c) && rowPixels(c, 28) != barBefore;
    };
    ASSERT_TRUE(screensAgree(waiter, caller, newMessage, std::string("the message ") + text));
  }
  auto helpShown = [](const Capture& c) { return onGameScreen(c) && rowShows(c, 29, 14); };
  // The full redraw that follows a typed message changes nothing that shows, and a key given
  // while it runs is thrown away: F1 is given again if no key summary comes of it.
  for (auto* player : {&waiter, &caller}) {
    ASSERT_TRUE(player->pressUntil("F1", helpShown, 15s, 3s)) << player->name() << ": no help";
  }
  ASSERT_TRUE(screensAgree(waiter, caller, helpShown, "F1 on both"));
  waiter.press("space");
  caller.press("space");
  auto helpGone = [&](const Capture& c) { return messageShown(c) && !helpShown(c); };
  ASSERT_TRUE(screensAgree(waiter, caller, helpGone, "leaving the key summary"));
  ASSERT_TRUE(boardsAgree(waiter, caller, reader, board, "the messages and the key summary"));

  // 4. The waiting side saves into slot 3; the file goes to the other player's folder as a
  // user would carry it, after one more move; the other side loads it, which sends it back.
  ASSERT_NO_FATAL_FAILURE(e2e::saveGame(waiter, "3", "Session, move ten", "Return"));
  const auto saved = waiter.folder() / "CC3.SAV";
  std::vector<unsigned char> expectedFile = {'S', 'e', 's', 's', 'i', 'o', 'n', ',', ' ', 'm',
                                             'o', 'v', 'e', ' ', 't', 'e', 'n', 13,  10};
  auto cells = board.fileBytes();
  expectedFile.insert(expectedFile.end(), cells.begin(), cells.end());
  for (int i = 0; i < 100 && fileBytes(saved) != expectedFile; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(fileBytes(saved), expectedFile) << "the saved game holds the description and board";
  ASSERT_TRUE(boardsAgree(waiter, caller, reader, board, "the save"));

  const Cells atSave = board;
  ASSERT_TRUE(caller.drag(caller.last(), 10, 1, 9, 1));
  board.move(10, 1, 9, 1);
  const Cells afterSaveMove = board;
  ASSERT_TRUE(boardsAgree(waiter, caller, reader, board, "a move after the save"));
  std::filesystem::copy_file(saved, caller.folder() / "CC3.SAV");
  ASSERT_NO_FATAL_FAILURE(e2e::loadGame(caller, "3"));
  ASSERT_TRUE(boardsAgree(waiter, caller, reader, atSave, "loading slot 3 on the calling side"));
  waiter.press("F4");
  ASSERT_TRUE(boardsAgree(waiter, caller, reader, start, "F4"));

  // 5. F9 on one side hangs up; the other shows the link gone, and both leave.
  ASSERT_TRUE(caller.waitForScreen(showsOnline)) << "the calling side is online before F9";
  waiter.press("F9");
  EXPECT_TRUE(waiter.waitForScreen(isTitle)) << "F9 leads to the title";
  EXPECT_TRUE(caller.waitForScreen(showsOffline)) << "the calling side shows the hang-up";
  EXPECT_EQ(caller.endWithF10(), 0) << "F10 ends the calling side";
  EXPECT_TRUE(waiter.pressUntil("space", isMenu)) << "a key leads from the title to the menu";
  waiter.press("4");
  EXPECT_EQ(waiter.process().waitForExit(10s), 0) << "EXIT ends the waiting side";

  // 6. The record: four legal moves alternating, then a game at each change no rule allows (the
  // horse of move 6 is black's first move after the tray's chariot, with red to move, so it
  // opens a game of its own), a chariot's legal move after the save, the load, and F4.
  checkRecords(waiter, caller,
               {afterMove[3], afterMove[4], afterMove[5], afterMove[6], afterMove[7], afterMove[8],
                afterSaveMove, atSave, start});
}

}  // namespace
}  // namespace riverlink
