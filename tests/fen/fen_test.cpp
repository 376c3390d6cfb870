// riverlink-fen: FEN to the grid and back, through slot files the game loads and saves, and the
// program's refusals of bad input.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "fen/fen_command.h"
#include "game/grid.h"
#include "record/fen_notation.h"
#include "saved_game/saved_game_file.h"
#include "support/caught_run.h"
#include "support/system_run.h"

namespace riverlink {
namespace {

using testing::fileBytes;
using testing::fKey;
using testing::Outcome;
using testing::SystemRun;
using testing::TempFolder;

const std::string kStart = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - 0 1";

// Positions as they come out again: lopsided ones pin which rank is which column and which file
// is which row.
const std::vector<std::string> kPositions = {
    kStart,
    "4k4/9/9/9/9/9/9/9/9/R3K4 w - - 0 1",
    "3k5/4a4/4b4/9/2p6/6P2/9/4B4/4A4/C3K3N w - - 0 1",
    "rnbakabnr/9/9/9/9/9/9/9/9/RNBAKABNR w - - 0 1",
    "9/9/9/9/9/9/9/9/9/9 w - - 0 1",
    "ccccccccc/PPPPPPPPP/9/9/9/9/9/9/kkkkkkkkk/AAAAAAAAA w - - 0 1",
};

game::Grid parsed(const std::string& fen) {
  auto result = record::parseFen(fen);
  if (auto* error = std::get_if<record::FenError>(&result)) ADD_FAILURE() << error->message;
  return std::get_if<record::FenPosition>(&result) ? std::get<record::FenPosition>(result).grid
                                                   : game::Grid{};
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> contents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = fileBytes(entry.path());
  return files;
}

Outcome runCommand(std::vector<std::string> arguments) {
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  int status = fen::runFenCommand(views, out, err);
  return {status, out.str(), err.str()};
}

// The installed program itself, its output caught in files; `prefix` runs it through another.
Outcome runProgram(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> words = prefix;
  words.push_back(RIVERLINK_FEN_PROGRAM);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return testing::runCaught(std::move(words), true);
}

TEST(FenTest, TheStartingPositionIsTheGamesOwn) {
  game::Grid start;
  game::newPosition(start);
  EXPECT_EQ(parsed(kStart), start);
  EXPECT_EQ(record::formatFen(start).fen, kStart);
}

TEST(FenTest, RanksRunFromColumnTenAndFilesDownTheRows) {
  game::Grid grid = parsed("4k4/9/9/9/9/9/9/9/9/R3K3c w - - 0 1");
  EXPECT_EQ(grid.at(1, 1), game::piece::chariot);  // red's chariot on a1, top of its back rank
  EXPECT_EQ(grid.at(1, 5), game::piece::general);
  EXPECT_EQ(grid.at(1, 9), game::piece::sideTwo + game::piece::cannon);
  EXPECT_EQ(grid.at(10, 5), game::piece::sideTwo + game::piece::general);
  // h and e, which some programs write for horse and elephant, come out as n and b.
  EXPECT_EQ(record::formatFen(parsed("4k4/9/9/9/9/9/9/9/9/HE2K3h b")).fen,
            "4k4/9/9/9/9/9/9/9/9/NB2K3n w - - 0 1");
}

// FEN to a slot file, the slot loaded with F3 in the game and its board read off the screen;
// then the game saves that board with F2 and the saved file reads back as the same FEN.
TEST(FenTest, PositionsWrittenToASlotLoadInTheGameAndComeBackFromItsSave) {
  for (const auto& position : kPositions) {
    SCOPED_TRACE(position);
    SystemRun s;
    auto wrote = runCommand(
        {"--write", "4", "--description", "from FEN", "--dir", s.dir.path().string(), position});
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    EXPECT_EQ(contents(s.dir.path()).size(), 1u) << "one slot file, no temporary left";
    game::Grid onScreen;
    s.script().key("t", 1).key("3", 1).key("1", 1).wait(5);
    s.script().key(fKey(3), 3).key("4", 2).wait(3);
    s.script().then(
        [&](device::Pc& pc) {
          for (int c = 1; c <= 10; ++c)
            for (int r = 1; r <= 9; ++r) {
              int code = testing::testPieceAt(pc.screen, 40 * c - 15, 40 * r - 15);
              onScreen.at(c, r) = static_cast<game::PieceCode>(code < 0 ? 0 : code);
            }
        },
        1);
    s.script().key(fKey(2), 2).key("6", 1).key("\r", 1).wait(3);
    EXPECT_FALSE(s.run());
    EXPECT_EQ(onScreen, parsed(position));
    auto read = runCommand({(s.dir.path() / "CC6.SAV").string()});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, position + "\n");
    EXPECT_EQ(read.err, "");
  }
}

TEST(FenTest, TheSlotFileHasTheSavedGameLayoutWithRefilledTrays) {
  TempFolder dir;
  ASSERT_EQ(runCommand({"--write", "0", "--description", "NEW", "--dir", dir.path().string(),
                        "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR"})
                .status,
            0);
  game::Grid expected;
  game::newPosition(expected);
  game::refillTrays(expected);
  auto cells = saved_game::cellBytes(expected);
  EXPECT_EQ(fileBytes(dir.path() / "CC0.SAV"), "NEW\r\n" + std::string(cells.begin(), cells.end()));
}

TEST(FenTest, CodesThatAreNoPieceShowAsEmptyAndAreNamed) {
  TempFolder dir;
  game::Grid grid;
  game::newPosition(grid);
  grid.at(2, 2) = 8;
  grid.at(9, 3) = 200;
  grid.at(12, 8) = 99;  // a tray cell: no part of the position
  auto cells = saved_game::cellBytes(grid);
  std::string file = "odd\r\n" + std::string(cells.begin(), cells.end()) + "more after";
  dir.write("odd.sav", std::vector<std::uint8_t>(file.begin(), file.end()));
  std::string name = (dir.path() / "odd.sav").string();
  auto outcome = runProgram({name});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, kStart + "\n");
  EXPECT_EQ(outcome.err, "riverlink-fen: " + name +
                             ": codes that are no piece, shown as empty, in cells (column, row):"
                             " (2, 2) 8 (9, 3) 200\n");
}

// A record as the game writes it: a game of legal moves, then a game from a set-up position.
const std::string kRecord =
    "[Game \"Chinese Chess\"]\n[Format \"ICCS\"]\n\n1. h2e2 h9g7\n"
    "{Message from the caller: good luck}\n2. h0g2 *\n\n"
    "[Game \"Chinese Chess\"]\n[SetUp \"1\"]\n[FEN \"4k4/9/9/9/9/9/9/9/4R4/3K5 b - - 0 1\"]\n\n"
    "{Red moves twice in a row}\n1... e9f9 2. e1f1 *\n";

TEST(FenTest, ARecordIsListedAndAnyOfItsPositionsGoesIntoASlot) {
  TempFolder dir;
  dir.write("game.pgn", std::vector<std::uint8_t>(kRecord.begin(), kRecord.end()));
  std::string record = (dir.path() / "game.pgn").string();
  auto listed = runProgram({record});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "Game 1: 3 moves from the starting position\n"
            "  move 1  red   h2e2\n"
            "  move 2  black h9g7\n"
            "          {Message from the caller: good luck}\n"
            "  move 3  red   h0g2\n"
            "Game 2: 2 moves from 4k4/9/9/9/9/9/9/9/4R4/3K5 b - - 0 1\n"
            "          {Red moves twice in a row}\n"
            "  move 1  black e9f9\n"
            "  move 2  red   e1f1\n");
  EXPECT_EQ(runProgram({record, "--game", "1", "--move", "2"}).out,
            "rnbakab1r/9/1c4nc1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR w - - 0 1\n");
  EXPECT_EQ(runProgram({record, "--game", "2", "--move", "0"}).out,
            "4k4/9/9/9/9/9/9/9/4R4/3K5 b - - 0 1\n");
  EXPECT_EQ(runProgram({record, "--game=2"}).out, "5k3/9/9/9/9/9/9/9/5R3/3K5 b - - 0 1\n");
  // Into a slot, which reads back as the same board.
  auto wrote = runProgram(
      {record, "--game", "1", "--move", "3", "--write", "5", "--dir", dir.path().string()});
  EXPECT_EQ(wrote.status, 0) << wrote.err;
  auto slot = runProgram({(dir.path() / "CC5.SAV").string()});
  auto end = runProgram({record, "--game", "1"}).out;
  EXPECT_EQ(slot.out, end.substr(0, end.find(' ')) + " w - - 0 1\n");
  EXPECT_TRUE(fileBytes(dir.path() / "CC5.SAV").starts_with("Game 1, move 3, black to move\r\n"));
  // The FEN in the letters XBoard reads, as the records' own FEN tags have them.
  EXPECT_EQ(runProgram({record, "--game", "1", "--letters", "he"}).out,
            "rheakae1r/9/1c4hc1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C1H2/9/RHEAKAE1R b - - 0 1\n");
}

struct CutRecord {
  std::string what, text;
  std::string fen;  // of the last game's end, read up to the cut
};

// A record that a crash cut off in the middle of its last entry reads up to that entry, and says
// so; a last entry that is whole is read like any other, right or wrong (see the bad inputs).
TEST(FenTest, ARecordCutOffByACrashReadsUpToTheCut) {
  const std::string game2 = kRecord.substr(0, kRecord.find("1... e9f9"));
  const std::string afterOne = "5k3/9/9/9/9/9/9/9/4R4/3K5 w - - 0 1\n";
  const CutRecord kCuts[] = {
      {"in a move", game2 + "1... e9f9 2. e1", afterOne},
      {"in a move number", game2 + "1... e9f9 2", afterOne},
      {"in a dashed move", game2 + "1... e9f9 2. E1-F", afterOne},
      {"in a comment", game2 + "1... e9f9 {Message from the cal", afterOne},
      {"in a tag", kRecord + "\n[Game \"Chinese Ch", "5k3/9/9/9/9/9/9/9/5R3/3K5 b - - 0 1\n"},
      {"in a result", game2 + "1... e9f9 1/2-", afterOne},
  };
  TempFolder dir;
  for (const auto& c : kCuts) {
    SCOPED_TRACE(c.what);
    dir.write("cut.pgn", std::vector<std::uint8_t>(c.text.begin(), c.text.end()));
    auto cut = runProgram({(dir.path() / "cut.pgn").string(), "--game", "2"});
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.out, c.fen);
    EXPECT_NE(cut.err.find("ends in the middle of an entry"), std::string::npos) << cut.err;
  }
  // A byte-order mark, as editors on Windows start a file with, is no part of the record.
  std::string marked = "\xEF\xBB\xBF" + kRecord;
  dir.write("marked.pgn", std::vector<std::uint8_t>(marked.begin(), marked.end()));
  auto read = runProgram({(dir.path() / "marked.pgn").string(), "--game", "2"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "5k3/9/9/9/9/9/9/9/5R3/3K5 b - - 0 1\n");
  EXPECT_EQ(read.err, "");
}

// Records as large as a record may be, made to grow the reader: the memory of the program that
// reads them stays small whatever they hold. (Their times are in bench/measure_hostile_records.sh.)
TEST(FenTest, HostileRecordsAreReadInLittleMemory) {
  auto repeated = [](std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  TempFolder dir;
  dir.write("games.pgn", repeated("* ", 16 * 1024 * 1024 / 2));
  dir.write("comments.pgn", repeated(";\n", 5'000'000));
  dir.write("tags.pgn", repeated("[a\"\"]", 3'300'000));
  for (std::string name : {"games.pgn", "comments.pgn", "tags.pgn"}) {
    SCOPED_TRACE(name);
    std::string path = (dir.path() / name).string();
    // The listing of millions of games goes nowhere rather than into a file.
    auto listed = testing::runCaught(
        {"sh", "-c", "exec \"$0\" \"$@\" >/dev/null", RIVERLINK_FEN_PROGRAM, path});
    EXPECT_EQ(listed.status, 0) << listed.err;
    auto game = runProgram({path, "--game", "1"});
    EXPECT_EQ(game.status, 0) << game.err;
    EXPECT_EQ(game.out, kStart + "\n");
  }
  // The address sanitizer's own shadow and quarantine would be measured too.
#if !defined(__SANITIZE_ADDRESS__)
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_LT(children.ru_maxrss, 64 * 1024) << "kB at the most";
#endif
}

struct BadInput {
  std::string what;
  std::vector<std::string> arguments;  // "DIR" stands for the folder of the slots
  std::string saysPart;
};

const std::string kRanks9 = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/P1P1P1P1P/1C5C1/9/RNBAKABNR";

// Each refused with exit status 2 and one line on standard error, leaving the folder as it was.
const BadInput kBadInputs[] = {
    {"nine ranks", {"--write", "3", "--dir", "DIR", kRanks9}, "has 9 ranks"},
    {"eleven ranks", {"--write", "3", "--dir", "DIR", "9/" + kStart}, "has 11 ranks"},
    {"eight files", {"--write", "3", "--dir", "DIR", "rnbakabn/" + kStart.substr(10)}, "8 files"},
    {"ten files",
     {"--write", "3", "--dir", "DIR", "rnbakabnrr/" + kStart.substr(10)},
     "more than 9"},
    {"unknown letter",
     {"--write", "3", "--dir", "DIR", "rnbakabnx/" + kStart.substr(10)},
     "unknown letter 'x'"},
    {"count 0", {"--write", "3", "--dir", "DIR", "0rnbakabnr/" + kStart.substr(10)}, "'0'"},
    {"no side to move", {"--write", "3", "--dir", "DIR", kStart.substr(0, 58) + " x"}, "'x'"},
    {"no FEN", {"--write", "3", "--dir", "DIR"}, "needs a FEN"},
    {"slot 10", {"--write", "10", "--dir", "DIR", kStart}, "bad slot '10'"},
    {"slot -1", {"--write", "-1", "--dir", "DIR", kStart}, "bad slot '-1'"},
    {"slot letter", {"--write", "a", "--dir", "DIR", kStart}, "bad slot 'a'"},
    {"empty slot", {"--write=", "--dir", "DIR", kStart}, "bad slot ''"},
    {"41 characters",
     {"--write", "3", "--description", std::string(41, 'd'), "--dir", "DIR", kStart},
     "has 41 characters"},
    {"a tab", {"--write", "3", "--description", "a\tb", "--dir", "DIR", kStart}, "code 9"},
    {"a non-ASCII letter",
     {"--write", "3", "--description", "caf\xc3\xa9", "--dir", "DIR", kStart},
     "code 195"},
    {"a missing folder", {"--write", "3", "--dir", "DIR/none", kStart}, "does not exist"},
    {"a file for a folder", {"--write", "3", "--dir", "DIR/CC3.SAV", kStart}, "does not exist"},
    {"unknown option", {"--frobnicate"}, "unknown option"},
    {"two files", {"DIR/CC3.SAV", "DIR/CC3.SAV"}, "one saved game file"},
    {"a missing file", {"DIR/CC4.SAV"}, "does not exist"},
    {"a folder for a file", {"DIR"}, "is not a file"},
    {"a short file", {"DIR/short.sav"}, "is no saved game"},
    {"an empty file", {"DIR/empty.sav"}, "is no saved game"},
    {"an illegal move in a record", {"DIR/bad.pgn"}, "line 3: move 2 of game 1, 'a9a0'"},
    {"an illegal move ending a record with no line end",
     {"DIR/lastbad.pgn", "--game", "1"},
     "move 2 of game 1, 'a9a0', is not legal"},
    {"a word ending a record", {"DIR/lastword.pgn"}, "'h2x9', is no ICCS move"},
    {"letters of no convention", {"--letters", "xy", "DIR/game.pgn"}, "bad letters 'xy'"},
    {"control bytes in a record", {"DIR/hostile.pgn"}, "control byte 27"},
    {"a missing record", {"DIR/none.pgn"}, "does not exist"},
    {"a game the record lacks", {"DIR/game.pgn", "--game", "3"}, "bad game '3'"},
    {"game 0", {"DIR/game.pgn", "--game", "0"}, "bad game '0'"},
    {"a huge game number", {"DIR/game.pgn", "--game", "99999999999999999999"}, "bad game"},
    {"a move the game lacks", {"DIR/game.pgn", "--game", "1", "--move", "4"}, "bad move '4'"},
    {"a negative move", {"DIR/game.pgn", "--game", "1", "--move", "-1"}, "bad move '-1'"},
    {"a move with no game", {"DIR/game.pgn", "--move", "1"}, "--move goes with --game"},
    {"a slot with no game", {"DIR/game.pgn", "--write", "3", "--dir", "DIR"}, "needs --game"},
    {"a bad slot from a record",
     {"DIR/game.pgn", "--game", "1", "--write", "x", "--dir", "DIR"},
     "bad slot 'x'"},
    {"a bad move into a slot",
     {"DIR/bad.pgn", "--game", "1", "--write", "3", "--dir", "DIR"},
     "is not legal there"},
};

TEST(FenTest, BadInputIsRefusedWithOneLineAndNothingWritten) {
  for (const auto& bad : kBadInputs) {
    SCOPED_TRACE(bad.what);
    TempFolder dir;
    dir.write("CC3.SAV", {'o', 'l', 'd', 13, 10, 1, 2, 3});
    dir.write("short.sav", std::vector<std::uint8_t>(118, 1));
    dir.write("empty.sav", {});
    auto text = [](std::string_view t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
    dir.write("game.pgn", text(kRecord));
    dir.write("bad.pgn", text("[Game \"Chinese Chess\"]\n\n1. a0a1 a9a0 *\n"));
    dir.write("hostile.pgn", text("1. h2e2 {\x1b]0;owned\x07} *\n"));
    dir.write("lastbad.pgn", text("[Game \"Chinese Chess\"]\n\n1. a0a1 a9a0"));
    dir.write("lastword.pgn", text("1. h2e2 h9g7\n2. h2x9"));
    auto before = contents(dir.path());
    auto arguments = bad.arguments;
    for (auto& argument : arguments)
      if (argument.starts_with("DIR")) argument = dir.path().string() + argument.substr(3);
    auto outcome = runProgram(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with("riverlink-fen: ")) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_NE(outcome.err.find(bad.saysPart), std::string::npos) << outcome.err;
    EXPECT_EQ(contents(dir.path()), before);
  }
}

// A folder its user may not write into; root may write anywhere, so then the program runs as
// the user nobody.
TEST(FenTest, AnUnwritableFolderIsRefusedAndTheSlotKept) {
  TempFolder top;
  auto dir = top.path() / "slots";
  std::filesystem::create_directory(dir);
  std::ofstream(dir / "CC3.SAV", std::ios::binary) << "old\r\n";
  std::filesystem::permissions(top.path(), std::filesystem::perms::all);
  std::filesystem::permissions(dir, std::filesystem::perms(0555));
  std::vector<std::string> prefix;
  if (geteuid() == 0) prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  auto outcome = runProgram({"--write", "3", "--dir", dir.string(), kStart}, prefix);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "riverlink-fen: cannot write " + (dir / "CC3.SAV").string() + ": Permission denied\n");
  EXPECT_EQ(contents(dir), (std::map<std::string, std::string>{{"CC3.SAV", "old\r\n"}}));
}

// The game finds a slot's file in any letter case, so the program replaces that one rather than
// putting a second file beside it.
TEST(FenTest, ASlotFileNamedInOtherLettersIsTheOneReplaced) {
  TempFolder dir;
  dir.write("cc3.sav", {'o', 'l', 'd', 13, 10});
  auto wrote = runProgram({"--write", "3", "--dir", dir.path().string(), kStart});
  EXPECT_EQ(wrote.status, 0) << wrote.err;
  auto files = contents(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, "cc3.sav");
  EXPECT_EQ(runProgram({(dir.path() / "cc3.sav").string()}).out, kStart + "\n");
}

TEST(FenTest, TheProgramWritesWhatItReads) {
  TempFolder dir;
  // Unquoted, the FEN arrives as six words.
  auto wrote = runProgram({"--dir", dir.path().string(), "--write", "9", "4k4/9/9/9/9/9/9/9/9/4K4",
                           "w", "-", "-", "0", "1"});
  EXPECT_EQ(wrote.status, 0) << wrote.err;
  auto read = runProgram({(dir.path() / "CC9.SAV").string()});
  EXPECT_EQ(read.out, "4k4/9/9/9/9/9/9/9/9/4K4 w - - 0 1\n");
  EXPECT_EQ(runProgram({"-h"}).out, fen::fenUsageText());
  // Whose turn it is has no place in a saved game: said, and the position written all the same.
  auto blackToMove = runProgram(
      {"--write", "8", "--dir", dir.path().string(), "4k4/9/9/9/9/9/9/9/9/4K4 b - - 0 1"});
  EXPECT_EQ(blackToMove.status, 0);
  EXPECT_NE(blackToMove.err.find("black was to move"), std::string::npos) << blackToMove.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "CC8.SAV"));
}

}  // namespace
}  // namespace riverlink
