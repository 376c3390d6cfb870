// A record that cannot be kept never stops or slows the game: the record stops and the game
// says so once on standard error. Shown with a file that fails after some bytes, and with real
// disks in a mount namespace of the test's own: a full one and a read-only one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "flow/record_keeper.h"
#include "record/pgn_reader.h"
#include "support/caught_run.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

// Takes `room` bytes, then fails as a full disk does.
class FillingFile final : public device::AppendFile {
 public:
  explicit FillingFile(std::size_t room, std::string& written) : room_(room), written_(written) {}
  void append(std::string_view text) override {
    ++appends;
    if (!failure_.empty()) return;
    if (text.size() > room_) {
      failure_ = "the disk is full";
      return;
    }
    room_ -= text.size();
    written_ += text;
  }
  void rewrite(std::size_t offset, std::string_view text) override {
    if (failure_.empty() && offset + text.size() <= written_.size())
      written_.replace(offset, text.size(), text);
  }
  std::string failure() const override { return failure_; }
  std::string name() const override { return "games/test.pgn"; }
  int appends = 0;

 private:
  std::size_t room_;
  std::string& written_;
  std::string failure_;
};

TEST(RecordFileTest, AFileThatFailsStopsTheRecordAndSaysSoOnce) {
  game::GameState state;
  game::newPosition(state.grid);
  std::string written;
  std::ostringstream report;
  {
    auto file = std::make_unique<FillingFile>(400, written);
    flow::RecordKeeper keeper(state, std::move(file), {2026, 12, 21, 20, 15, 0}, report);
    EXPECT_EQ(state.boardLog, &keeper);
    for (int i = 0; i < 200; ++i) {
      // Red's chariot a0 to a1 and back, black's a9 to a8 and back.
      bool red = i % 2 == 0, out = i % 4 < 2;
      int home = red ? 1 : 10, step = red ? 2 : 9;
      game::logPieceMoving(state, out ? home : step, 1, out ? step : home, 1);
      game::movePiece(state.grid, out ? home : step, 1, out ? step : home, 1);
    }
    game::logMessageLine(state, "still here", game::Player::onePc);
  }
  EXPECT_EQ(state.boardLog, nullptr);
  EXPECT_EQ(report.str(),
            "riverlink: the game record games/test.pgn has stopped (the disk is full); the game "
            "goes on without it\n");
  // What was written before the disk filled reads as a record.
  auto read = record::readRecord(written);
  ASSERT_TRUE(std::holds_alternative<std::vector<record::RecordGame>>(read)) << written;
  EXPECT_GT(std::get<std::vector<record::RecordGame>>(read)[0].moves.size(), 10u);
}

// The move that mates writes the game's result over the one its header gave.
TEST(RecordFileTest, AMateWritesTheResultIntoTheGamesHeader) {
  game::GameState state;
  std::string written;
  std::ostringstream report;
  {
    auto file = std::make_unique<FillingFile>(100000, written);
    flow::RecordKeeper keeper(state, std::move(file), {2026, 12, 21, 20, 15, 0}, report);
    // Red's general on d0, chariots on a8 and b0; black's general alone on e9.
    state.grid = game::Grid{};
    state.grid.at(1, 4) = game::piece::general;
    state.grid.at(9, 1) = game::piece::chariot;
    state.grid.at(1, 2) = game::piece::chariot;
    state.grid.at(10, 5) = game::piece::sideTwo + game::piece::general;
    game::logPosition(state, game::PositionChange::loaded, game::Player::onePc);
    game::logPieceMoving(state, 1, 2, 10, 2);  // b0b9, mate
    game::movePiece(state.grid, 1, 2, 10, 2);
  }
  auto read = record::readRecord(written);
  ASSERT_TRUE(std::holds_alternative<std::vector<record::RecordGame>>(read)) << written;
  const auto& games = std::get<std::vector<record::RecordGame>>(read);
  ASSERT_EQ(games.size(), 2u) << written;
  EXPECT_NE(written.find("[Result \"1-0\"]"), std::string::npos) << written;
  EXPECT_NE(written.find("[Termination \"black is checkmated\"]"), std::string::npos) << written;
  EXPECT_TRUE(written.ends_with("1. b0b9 1-0\n\n")) << written;
}

// A peer that floods the line with messages: the record stops at the size riverlink-fen reads.
TEST(RecordFileTest, ARecordStopsAtItsLargestSize) {
  game::GameState state;
  game::newPosition(state.grid);
  std::string written;
  std::ostringstream report;
  {
    auto file = std::make_unique<FillingFile>(record::kMaxRecordSize * 2, written);
    flow::RecordKeeper keeper(state, std::move(file), {2026, 12, 21, 20, 15, 0}, report);
    std::string line(40, 'x');
    for (std::size_t i = 0; i < record::kMaxRecordSize / 40 + 10; ++i)
      game::logMessageLine(state, line, game::Player::caller);
  }
  EXPECT_LE(written.size(), record::kMaxRecordSize);
  EXPECT_GT(written.size(), record::kMaxRecordSize - 100);
  EXPECT_EQ(report.str(),
            "riverlink: the game record games/test.pgn has stopped (it has grown to its largest "
            "size); the game goes on without it\n");
}

TEST(RecordFileTest, RecordsGoIntoTheGamesFolderUnderTheirTime) {
  EXPECT_EQ(flow::recordFileName({2026, 1, 2, 3, 4, 5}), "2026-01-02_03-04-05.pgn");
  testing::HeadlessPc machine;
  auto first = machine.pc.files.createAppendFile("games", "2026-01-02_03-04-05.pgn");
  auto second = machine.pc.files.createAppendFile("games", "2026-01-02_03-04-05.pgn");
  first->append("one");
  second->append("two");
  // Bytes written over in place, as a game's result is, and the file goes on growing after them.
  first->append(" * ");
  first->rewrite(4, "1");
  first->append("more");
  first.reset();
  second.reset();
  auto folder = machine.dir.path() / "games";
  EXPECT_EQ(testing::fileBytes(folder / "2026-01-02_03-04-05.pgn"), "one 1 more");
  EXPECT_EQ(testing::fileBytes(folder / "2026-01-02_03-04-05-2.pgn"), "two");
  // No name reaches outside the folder.
  EXPECT_EQ(machine.pc.files.createAppendFile("games", "../escape.pgn")->failure(),
            "no plain file name");
  EXPECT_EQ(machine.pc.files.createAppendFile("..", "x.pgn")->failure(), "no plain file name");
}

using testing::Outcome;

// The probe's game on a tmpfs of its own, in a mount namespace made for it and gone with it.
Outcome gameOnOwnDisk(const std::string& mountOptions, const std::string& fill, int moves,
                      const std::filesystem::path& folder) {
  std::string script = "mount -t tmpfs -o " + mountOptions +
                       " riverlink-test \"$1\" && exec \"$2\" \"$1\" \"$3\" \"$4\"";
  std::vector<std::string> words = {
      "unshare", "--mount", "--propagation", "private",         "sh", "-c",
      script,    "sh",      folder.string(), RECORD_DISK_PROBE, fill, std::to_string(moves)};
  return testing::runCaught(std::move(words));
}

bool canMountOwnDisks() {
  if (geteuid() != 0) return false;
  testing::TempFolder folder;
  return gameOnOwnDisk("size=64k", "as-is", 0, folder.path()).status == 0;
}

// 600 moves bring both chariots home again; the record of them fills more than the one page left.
TEST(RecordFileTest, AFullDiskStopsTheRecordNotTheGame) {
  if (!canMountOwnDisks()) GTEST_SKIP() << "needs root to mount a small disk of its own";
  testing::TempFolder folder;
  auto outcome = gameOnOwnDisk("size=256k", "full", 602, folder.path());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // All 602 moves were made: red's chariot is out on a1 (column 2), black's on a8 (column 9).
  EXPECT_EQ(outcome.out, "code 1 on column 2\ncode 11 on column 9\n");
  EXPECT_TRUE(
      outcome.err.starts_with("riverlink: the game record " + folder.path().string() + "/games/"))
      << outcome.err;
  EXPECT_NE(outcome.err.find(".pgn has stopped (the disk is full); the game goes on without it\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
}

TEST(RecordFileTest, AFolderThatCannotBeWrittenStopsTheRecordNotTheGame) {
  if (!canMountOwnDisks()) GTEST_SKIP() << "needs root to mount a small disk of its own";
  testing::TempFolder folder;
  auto outcome = gameOnOwnDisk("size=64k,ro", "as-is", 6, folder.path());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "code 1 on column 2\ncode 11 on column 9\n");
  EXPECT_EQ(outcome.err, "riverlink: the game record " + folder.path().string() + "/games/" +
                             outcome.err.substr(outcome.err.rfind('/') + 1, 23) +
                             " has stopped (permission denied); the game goes on without it\n");
}

}  // namespace
}  // namespace riverlink
