// Two PCs on one cable, each running the whole system on its own thread: one waits for the
// call, the other dials, and a move made on one shows on the other.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "line/cable/test_cable.h"
#include "record/pgn_reader.h"
#include "support/caught_run.h"
#include "support/headless_pc.h"
#include "support/iccs_cell.h"
#include "support/opening_steps.h"
#include "support/system_run.h"
#include "support/test_pieces.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using testing::GridCell;
using testing::iccsCell;

struct Player {
  Player(line::cable::TestCable& cable, int side)
      : pc(host, {dir.path(), assets.path()}, {cable.end(side), nullptr}) {
    testing::writeTestPieces(assets);
    testing::copyOpeningPictures(assets);
    testing::passOpeningPictures(host);
    host.setLinger(2s);  // the other PC may still send something
  }
  void run() { testing::runWholeSystem(pc); }
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
  device::Pc pc;
};

TEST(TwoPcsTest, AMoveOnOnePcShowsOnTheOther) {
  line::cable::TestCable cable;
  Player waiting(cable, 0), calling(cable, 1);
  std::atomic<bool> callerInGame{false};

  waiting.host.key("t", 1).key("2", 1).key("1", 1).key("1", 3).wait(5);
  // The move waits until the caller's game screen is up, so its bytes are not drained by the
  // caller's menu as modem talk.
  waiting.host.then([&](device::Pc&) {
    while (!callerInGame) std::this_thread::sleep_for(1ms);
  });
  waiting.host.mouse(45, 45, 1).buttons(true, false, 1).mouse(125, 125, 2).buttons(false, false, 1);
  waiting.host.key("\t", 3).typeText("hello", 1).key("\r", 1);

  calling.host.key("t", 1).key("1", 1).key("1", 1).typeText("5551234\r", 1).key("1", 3).wait(5);
  calling.host.then([&](device::Pc&) { callerInGame = true; });

  std::thread first([&] { waiting.run(); });
  std::thread second([&] { calling.run(); });
  first.join();
  second.join();

  EXPECT_EQ(testing::testPieceAt(calling.pc.screen, 105, 105), 1);  // the chariot on (3, 3)
  EXPECT_EQ(testing::testPieceAt(calling.pc.screen, 25, 25), -1);
  EXPECT_EQ(testing::graphicsTextAt(calling.pc.screen, 28, 1, 23), "Current message:  hello");
  EXPECT_EQ(cable.sentLog(1).substr(0, 13), "ATDT5551234\r\r");
}

// The game record each PC keeps of the same call: the one file in its games folder.
std::string recordOf(const Player& player) {
  auto folder = player.dir.path() / "games";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    return testing::fileBytes(entry.path());
  }
  return "";
}

// Whether `line` is the record of `who`'s modem command reaching the other side as text: all of
// it, or the end of it when the other side's menu drained its start as modem talk.
bool recordsModemCommand(const std::string& line, std::string_view who, std::string_view command) {
  const std::string head = "{Message from the " + std::string(who) + ": ";
  if (!line.starts_with(head) || !line.ends_with("}")) return false;
  std::string_view said(line.data() + head.size(), line.size() - head.size() - 1);
  return !said.empty() && command.ends_with(said);
}

// The record without the lines that differ by nature: which PC kept it, and the date. A test
// cable has no modem, so each side's modem command reaches the other as a text line when that
// side is in its game screen already, or only its end when the start came during the menu.
std::string withoutSiteAndDate(const std::string& record) {
  std::istringstream in(record);
  std::string kept, line;
  while (std::getline(in, line)) {
    if (line.starts_with("[Site ") || line.starts_with("[Date ")) continue;
    if (recordsModemCommand(line, "answerer", "ATS0=1")) continue;
    if (recordsModemCommand(line, "caller", "ATDT5551234")) continue;
    kept += line + "\n";
  }
  return kept;
}

void drag(host::headless::HeadlessHost& host, GridCell from, GridCell to) {
  host.mouse(40 * from.column + 5, 40 * from.row + 5, 1).buttons(true, false, 1);
  host.mouse(40 * to.column + 5, 40 * to.row + 5, 2).buttons(false, false, 1);
}

void waitForRecord(host::headless::HeadlessHost& host, const Player& player, std::string text,
                   int times = 1) {
  host.until([&player, text, times](device::Pc&) {
    std::string record = recordOf(player);
    int found = 0;
    for (auto at = record.find(text); at != std::string::npos; at = record.find(text, at + 1))
      ++found;
    return found >= times;
  });
}

// Moves, a capture, a piece from the tray, one taken off, messages both ways and F4, each made
// on one PC and repeated on the other: both records tell the same game.
TEST(TwoPcsTest, BothPcsKeepTheSameRecord) {
  line::cable::TestCable cable;
  Player answerer(cable, 0), caller(cable, 1);

  answerer.host.key("t", 1).key("2", 1).key("1", 1).key("1", 3).wait(5);
  caller.host.key("t", 1).key("1", 1).key("1", 1).typeText("5551234\r", 1).key("1", 3).wait(5);
  waitForRecord(answerer.host, caller, "[Game ");
  drag(answerer.host, iccsCell("h2"), iccsCell("e2"));
  waitForRecord(caller.host, caller, "1. h2e2");
  drag(caller.host, iccsCell("h9"), iccsCell("g7"));
  waitForRecord(answerer.host, answerer, "h9g7");
  drag(answerer.host, iccsCell("e2"), iccsCell("e6"));  // the cannon takes a soldier
  waitForRecord(caller.host, caller, "e2e6");
  caller.host.key("\t", 3).typeText("hello", 1).key("\r", 1).wait(3);
  drag(caller.host, {12, 7}, iccsCell("e4"));  // a black soldier from its tray
  waitForRecord(answerer.host, answerer, "to e4");
  drag(answerer.host, iccsCell("b0"), {11, 1});  // red's horse taken off
  answerer.host.key("\t", 3).typeText("hi", 1).key("\r", 1);
  waitForRecord(caller.host, caller, "answerer: hi");
  caller.host.key(testing::fKey(4), 3);
  waitForRecord(answerer.host, answerer, "F4");
  drag(answerer.host, iccsCell("h2"), iccsCell("e2"));
  waitForRecord(caller.host, caller, "h2e2", 2);
  caller.host.wait(3);

  std::thread first([&] { answerer.run(); });
  std::thread second([&] { caller.run(); });
  first.join();
  second.join();

  std::string kept = recordOf(caller);
  EXPECT_EQ(withoutSiteAndDate(recordOf(answerer)), withoutSiteAndDate(kept));
  EXPECT_NE(kept.find("[Site \"Riverlink, the caller's PC\"]"), std::string::npos);
  EXPECT_NE(recordOf(answerer).find("[Site \"Riverlink, the answerer's PC\"]"), std::string::npos);
  auto read = record::readRecord(kept);
  ASSERT_TRUE(std::holds_alternative<std::vector<record::RecordGame>>(read)) << kept;
  const auto& games = std::get<std::vector<record::RecordGame>>(read);
  ASSERT_EQ(games.size(), 4u) << kept;
  EXPECT_EQ(games[0].moves.size(), 3u);
  EXPECT_EQ(games[0].comments.back().text, "Message from the caller: hello");
  EXPECT_EQ(games[1].comments.front().text, "A black soldier from beside the board to e4");
  EXPECT_EQ(games[2].comments.front().text, "The red horse on b0 taken off the board");
  EXPECT_EQ(games[2].comments.back().text, "Message from the answerer: hi");
  EXPECT_EQ(games[3].comments.front().text, "New game (F4) by the caller");
  EXPECT_EQ(games[3].moves.size(), 1u);
  // The end of the last game is the board both screens show.
  record::Position end = games[3].positionAfter(1);
  for (const Player* player : {&answerer, &caller})
    for (int c = 1; c <= 10; ++c)
      for (int r = 1; r <= 9; ++r) {
        int code = testing::testPieceAt(player->pc.screen, 40 * c - 15, 40 * r - 15);
        EXPECT_EQ(code < 0 ? 0 : code, end.at(r - 1, c - 1)) << "cell " << c << ", " << r;
      }
}

// The pieces on the play area as a PC's screen shows them, column by column.
std::vector<int> boardOf(const device::Pc& pc) {
  std::vector<int> codes;
  for (int c = 1; c <= 10; ++c)
    for (int r = 1; r <= 9; ++r)
      codes.push_back(testing::testPieceAt(pc.screen, 40 * c - 15, 40 * r - 15));
  return codes;
}

int pieceAt(const device::Pc& pc, GridCell point) {
  return testing::testPieceAt(pc.screen, 40 * point.column - 15, 40 * point.row - 15);
}

std::string indicatorOf(const device::Pc& pc) {
  return testing::graphicsTextAt(pc.screen, 27, 70, 6);
}

// Two PCs on a cable whose call can come back: it drops mid-game while one or both players move
// and both type messages, and comes back. Both boards then equal the board of the PC that moved
// last, both show ONLINE, the messages arrive after the return in the order typed, and a move
// afterwards crosses as before; F9 still ends the call for good.
TEST(TwoPcsTest, ADroppedCallComesBackWithTheLatestBoard) {
  struct Case {
    const char* name;
    bool answererMovesToo;  // after the caller's move, so the answerer's board is the later
  } cases[] = {{"the caller moves while the call is down", false},
               {"both move, the answerer last", true}};
  for (const auto& c : cases) {
    line::cable::TestCable cable;
    cable.setResumable(true);
    cable.setStatusRows({"The call dropped: calling your friend again (attempt 2)"});
    Player answerer(cable, 0), caller(cable, 1);
    std::atomic<bool> callerInGame{false}, callerMoved{false}, answererMoved{false},
        restored{false}, callerLevel{false};
    std::string answererDown, callerDown, callerRow, callerBar;
    std::vector<int> callerBoard;

    answerer.host.key("t", 1).key("2", 1).key("1", 1).key("1", 3).wait(5);
    answerer.host.until([&](device::Pc&) { return callerInGame.load(); });
    answerer.host.then([&](device::Pc&) { cable.dropCall(); }, 1);
    answerer.host.until([&](device::Pc&) { return callerMoved.load(); });
    if (c.answererMovesToo)
      drag(answerer.host, iccsCell("a9"), iccsCell("c8"));  // side two's chariot
    answerer.host.key("\t", 3).typeText("three", 1).key("\r", 1);
    answerer.host.then(
        [&](device::Pc& pc) {
          answererDown = indicatorOf(pc);
          answererMoved = true;
        },
        2);
    answerer.host.until([&](device::Pc&) { return restored.load(); });
    answerer.host.until([&](device::Pc& pc) { return indicatorOf(pc) == "ONLINE"; });
    answerer.host.until([&](device::Pc&) { return callerLevel.load(); });
    waitForRecord(answerer.host, answerer, "Message from the caller: two");
    drag(answerer.host, iccsCell("h9"), iccsCell("g7"));  // after the return, a move crosses again
    answerer.host.until([&](device::Pc& pc) { return indicatorOf(pc) == "OFFLIN"; });

    caller.host.key("t", 1).key("1", 1).key("1", 1).typeText("5551234\r", 1).key("1", 3).wait(5);
    caller.host.then([&](device::Pc&) { callerInGame = true; });
    caller.host.until([&](device::Pc& pc) { return indicatorOf(pc) == "OFFLIN"; });
    drag(caller.host, iccsCell("a0"), iccsCell("c2"));  // side one's chariot
    caller.host.then(
        [&](device::Pc& pc) {
          callerDown = indicatorOf(pc);
          callerRow = testing::graphicsTextAt(pc.screen, 29, 1, 55);
        },
        2);
    caller.host.key("\t", 3).typeText("one", 1).key("\r", 1);
    caller.host.key("\t", 3).typeText("two", 1).key("\r", 1);
    caller.host.wait(100);  // the caller's move is the older by these ticks
    caller.host.then([&](device::Pc&) { callerMoved = true; });
    caller.host.until([&](device::Pc&) { return answererMoved.load(); });
    caller.host.then([&](device::Pc&) {
      cable.restoreCall();
      restored = true;
    });
    caller.host.until([&](device::Pc& pc) { return indicatorOf(pc) == "ONLINE"; });
    GridCell levelTo = c.answererMovesToo ? iccsCell("c8") : iccsCell("c2");
    caller.host.until([&](device::Pc& pc) { return pieceAt(pc, levelTo) > 0; });
    caller.host.then([&](device::Pc&) { callerLevel = true; });
    caller.host.until([&](device::Pc& pc) { return pieceAt(pc, iccsCell("g7")) > 0; });
    waitForRecord(caller.host, caller, "Message from the answerer: three");
    caller.host.then([&](device::Pc& pc) {
      callerBoard = boardOf(pc);
      callerBar = testing::graphicsTextAt(pc.screen, 28, 1, 23);
    });
    caller.host.key(testing::fKey(9), 1).wait(5);

    std::thread first([&] { answerer.run(); });
    std::thread second([&] { caller.run(); });
    first.join();
    second.join();

    EXPECT_EQ(answererDown, "OFFLIN") << c.name;
    EXPECT_EQ(callerDown, "OFFLIN") << c.name;
    EXPECT_EQ(callerRow, "The call dropped: calling your friend again (attempt 2)") << c.name;
    EXPECT_EQ(boardOf(answerer.pc), callerBoard) << c.name;
    EXPECT_EQ(pieceAt(answerer.pc, iccsCell("c2")) > 0, !c.answererMovesToo) << c.name;
    EXPECT_GT(pieceAt(answerer.pc, iccsCell("g7")), 0) << c.name;
    // Each message once, the caller's in the order typed, and each shown on the far bar.
    std::string heard = recordOf(answerer);
    auto one = heard.find("Message from the caller: one"),
         two = heard.find("Message from the caller: two");
    EXPECT_NE(one, std::string::npos) << c.name << heard;
    EXPECT_EQ(heard.find("Message from the caller: one", one + 1), std::string::npos) << c.name;
    EXPECT_GT(two, one) << c.name;
    EXPECT_EQ(testing::graphicsTextAt(answerer.pc.screen, 28, 1, 21), "Current message:  two")
        << c.name;
    EXPECT_EQ(callerBar, "Current message:  three") << c.name;
    // F9 after the return: the hang-up message and the modem's hang-up, and nothing more.
    std::string callerSent = cable.sentLog(1);
    EXPECT_TRUE(callerSent.ends_with("\x07\r\r~~~+++~~~ATH0\rATS0=0\r")) << c.name;
    EXPECT_EQ(answerer.pc.screen.mode(), device::ScreenMode::colour640x480) << c.name;
    EXPECT_EQ(indicatorOf(answerer.pc), "OFFLIN") << c.name;
  }
}

// A cable that cannot resume: a carrier that goes and comes back changes only the indicator, and
// the PC sends exactly the bytes of its moves.
TEST(TwoPcsTest, ALineThatCannotResumeGetsOnlyTheGamesBytes) {
  line::cable::TestCable cable;
  Player answerer(cable, 0), caller(cable, 1);
  std::atomic<bool> callerInGame{false};
  answerer.host.key("t", 1).key("2", 1).key("1", 1).key("1", 3).wait(5);
  answerer.host.until([&](device::Pc&) { return callerInGame.load(); });
  answerer.host.then([&](device::Pc&) { cable.setCarrier(0, false); }, 1);
  drag(answerer.host, iccsCell("a9"), iccsCell("c8"));
  answerer.host.then([&](device::Pc&) { cable.setCarrier(0, true); }, 2).wait(20);
  caller.host.key("t", 1).key("1", 1).key("1", 1).typeText("5551234\r", 1).key("1", 3).wait(5);
  caller.host.then([&](device::Pc&) { callerInGame = true; });
  caller.host.until([&](device::Pc& pc) { return pieceAt(pc, iccsCell("c8")) > 0; }).wait(5);

  std::thread first([&] { answerer.run(); });
  std::thread second([&] { caller.run(); });
  first.join();
  second.join();
  EXPECT_EQ(cable.sentLog(0), std::string("ATS0=1\r\r\xff\x0a\x01\x09\x03", 13));
  EXPECT_EQ(boardOf(answerer.pc), boardOf(caller.pc));
}

// Both players move the same soldier at once: the answerer's move is held on its way while the
// caller moves, so each board applies the other's move to a cell its own move emptied, and the
// two disagree with neither move lost in transit. Once they have differed for a few heartbeats,
// the caller's board (both have seen as many changes) shows on both PCs, and both players are
// told in words; a move afterwards crosses as before.
TEST(TwoPcsTest, BoardsMovedAtOnceAreLevelledAndBothPlayersTold) {
  line::cable::TestCable cable;
  cable.setResumable(true);
  Player answerer(cable, 0), caller(cable, 1);
  std::atomic<bool> callerInGame{false}, answererMoved{false}, callerMoved{false},
      answererLevel{false};
  std::string answererRow, callerRow;
  std::vector<int> answererBoard, callerBoard;
  auto rowOf = [](const device::Pc& pc) {
    std::string row = testing::graphicsTextAt(pc.screen, 29, 1, 66);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  };
  auto levelled = [](const device::Pc& pc) {
    return pieceAt(pc, iccsCell("e4")) > 0 && pieceAt(pc, iccsCell("f3")) <= 0;
  };

  answerer.host.key("t", 1).key("2", 1).key("1", 1).key("1", 3).wait(5);
  answerer.host.until([&](device::Pc&) { return callerInGame.load(); });
  answerer.host.then([&](device::Pc&) { cable.holdTransmission(0, true); }, 1);
  drag(answerer.host, iccsCell("e3"), iccsCell("f3"));
  answerer.host.then([&](device::Pc&) { answererMoved = true; }, 2);
  answerer.host.until([&](device::Pc&) { return callerMoved.load(); });
  // Each PC's clock runs only while it waits: it waits until both digests count both moves, as
  // heartbeats would tell in real time, and then twice for longer than boards may differ (the
  // first wait may pass before this PC has looked at the two digests).
  auto heardBothMoves = [&cable] {
    auto first = cable.boardDigest(0), second = cable.boardDigest(1);
    return first && second && (*first & 0xFFFF) >= 2 && (*second & 0xFFFF) >= 2;
  };
  auto waitLongerThanBoardsMayDiffer = [](host::headless::HeadlessHost& host) {
    host.then([](device::Pc&) {}, 80).then([](device::Pc&) {}, 80);
  };
  answerer.host.then([&](device::Pc&) { cable.holdTransmission(0, false); }, 1);
  answerer.host.until([&](device::Pc&) { return heardBothMoves(); });
  waitLongerThanBoardsMayDiffer(answerer.host);
  answerer.host.until([&](device::Pc& pc) { return levelled(pc) && !rowOf(pc).empty(); });
  answerer.host.then([&](device::Pc& pc) {
    answererRow = rowOf(pc);
    answererBoard = boardOf(pc);
    answererLevel = true;
  });
  drag(answerer.host, iccsCell("h2"), iccsCell("e2"));
  answerer.host.until([&](device::Pc& pc) { return indicatorOf(pc) == "OFFLIN"; });

  caller.host.key("t", 1).key("1", 1).key("1", 1).typeText("5551234\r", 1).key("1", 3).wait(5);
  caller.host.then([&](device::Pc&) { callerInGame = true; });
  caller.host.until([&](device::Pc&) { return answererMoved.load(); });
  drag(caller.host, iccsCell("e3"), iccsCell("e4"));
  caller.host.then([&](device::Pc&) { callerMoved = true; }, 2);
  caller.host.until([&](device::Pc&) { return heardBothMoves(); });
  waitLongerThanBoardsMayDiffer(caller.host);
  caller.host.until([&](device::Pc& pc) { return !rowOf(pc).empty(); });
  caller.host.until([&](device::Pc& pc) { return levelled(pc); });
  caller.host.then([&](device::Pc& pc) {
    callerRow = rowOf(pc);
    callerBoard = boardOf(pc);
  });
  caller.host.until([&](device::Pc&) { return answererLevel.load(); });
  caller.host.until([&](device::Pc& pc) { return pieceAt(pc, iccsCell("e2")) > 0; });
  caller.host.key(testing::fKey(9), 1).wait(5);

  std::thread first([&] { answerer.run(); });
  std::thread second([&] { caller.run(); });
  first.join();
  second.join();

  EXPECT_EQ(callerRow, "Both boards moved at once: your friend's board now shows your move");
  EXPECT_EQ(answererRow, "Both boards moved at once: the board now shows your friend's move");
  EXPECT_FALSE(callerBoard.empty());
  EXPECT_EQ(answererBoard, callerBoard);
  EXPECT_GT(pieceAt(answerer.pc, iccsCell("e2")), 0);  // the move after the levelling crossed
}

}  // namespace
}  // namespace riverlink
