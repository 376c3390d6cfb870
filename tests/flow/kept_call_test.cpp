// The note a page keeps of its call in the browser's storage: written and read back whole, and
// anything else read back (another program's value, a damaged or foreign note) is no note. A
// system started with a note comes straight back to its game and has the line dial the call
// again; with a line that cannot, it starts as usual and forgets the note.
#include <gtest/gtest.h>

#include "flow/kept_call.h"
#include "game/grid.h"
#include "line/cable/test_cable.h"
#include "support/headless_pc.h"
#include "support/opening_steps.h"
#include "support/silent_line.h"
#include "support/system_run.h"
#include "support/test_pieces.h"

namespace riverlink {
namespace {

using flow::KeptCall;
using flow::readKeptCall;
using flow::writeKeptCall;

KeptCall someCall() {
  KeptCall call;
  call.port = '2';
  call.pieceSet = 0;
  call.address = "[2001:db8::7]:2400/K7P4QX";
  for (std::size_t i = 0; i < call.cells.size(); ++i)
    call.cells[i] = static_cast<std::uint8_t>(i * 37);
  call.made = 4294967295u;
  call.applied = 17;
  call.lastMadeAt = 1766318400123;
  return call;
}

TEST(KeptCallTest, ANoteReadsBackAsItWasWritten) {
  KeptCall call = someCall();
  EXPECT_EQ(readKeptCall(writeKeptCall(call)), call);
  call.lastMadeAt.reset();  // nothing made here yet
  call.made = 0;
  EXPECT_EQ(readKeptCall(writeKeptCall(call)), call);
}

TEST(KeptCallTest, AnythingButAWholeNoteIsNone) {
  const std::string good = writeKeptCall(someCall());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string note = good;
    auto at = note.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return note.replace(at, from.size(), to);
  };
  const std::string cells = good.substr(good.find("cells=") + 6);
  const std::string bad[] = {
      "",
      "null",
      "{\"port\":1}",
      replaced("riverlink-call 1", "riverlink-call 2"),
      replaced("riverlink-call 1 ", "riverlink-call 1  "),
      good + " ",
      good + " more=1",
      good.substr(0, good.size() - 2),
      replaced("port=2", "port=0"),
      replaced("port=2", "port=5"),
      replaced("port=2", "port=22"),
      replaced("port=2", "port="),
      replaced("port=2 pieces=0", "pieces=0 port=2"),
      replaced("pieces=0", "pieces=3"),
      replaced("pieces=0", "pieces=-1"),
      replaced("made=4294967295", "made=4294967296"),
      replaced("made=4294967295", "made=+1"),
      replaced("made=4294967295", "made=99999999999999999999"),
      replaced("applied=17", "applied=1x"),
      replaced("applied=17", "applied=017"),
      replaced("applied=17", "applied=0x11"),
      replaced("madeat=1766318400123", "madeat="),
      replaced("madeat=1766318400123", "madeat=-5"),
      replaced("dial=[2001:db8::7]:2400/K7P4QX", "dial="),
      replaced("dial=[2001:db8::7]:2400/K7P4QX", "dial=" + std::string(301, 'a')),
      replaced("dial=[2001:db8::7]:2400/K7P4QX", "dial=host\x01:2400"),
      replaced("dial=[2001:db8::7]:2400/K7P4QX", "dial=h\xc3\xb6st:2400"),
      replaced("cells=" + cells, "cells=" + cells.substr(1)),
      replaced("cells=" + cells, "cells=" + cells + "00"),
      replaced("cells=" + cells, "cells=g" + cells.substr(1)),
      replaced("cells=" + cells, "cells=" + std::string(cells.size(), 'F')),
      good + std::string(2000, '0'),
      std::string("riverlink-call 1\0 port=2", 24),
  };
  for (const std::string& note : bad) EXPECT_EQ(readKeptCall(note), std::nullopt) << note;
}

// A host that keeps the call's note in memory, as the page's does in the tab's storage.
class KeepingHost : public host::headless::HeadlessHost {
 public:
  std::string kept;
  std::vector<std::string> written;
  void keepCall(const std::string& note) override { written.push_back(note); }
  std::string keptCall() override { return kept; }
};

// A line whose call is down and can come back, as the page's modem after a reload.
class ComingBackLine : public testing::SilentCallLine {
 public:
  std::string dialled;
  bool callResumable() override { return !dialled.empty(); }
  std::string callAddress() override { return dialled; }
  bool comeBack(const std::string& address) override {
    dialled = address;
    return true;
  }
};

struct KeptCallSystem {
  testing::TempFolder dir, assets;
  KeepingHost host;
  device::Pc pc;
  explicit KeptCallSystem(std::unique_ptr<device::SerialLine> line)
      : pc(host, {dir.path(), assets.path()}, {nullptr, std::move(line)}) {
    testing::writeTestPieces(assets);
    testing::copyOpeningPictures(assets);
  }
  void run() { testing::runWholeSystem(pc); }
};

TEST(KeptCallTest, AKeptCallComesBackToItsBoardAndItsLineDialsItAgain) {
  auto line = std::make_unique<ComingBackLine>();
  ComingBackLine& seen = *line;
  KeptCallSystem system(std::move(line));
  KeptCall call = someCall();
  call.port = '2';
  call.pieceSet = 1;
  game::Grid grid;
  game::newPosition(grid);
  std::swap(grid.at(1, 1), grid.at(5, 5));  // a board no new game has
  call.cells = saved_game::cellBytes(grid);
  system.host.kept = writeKeptCall(call);
  std::vector<std::string> inGame;
  system.host.wait(5).then([&](device::Pc&) { inGame = system.host.written; });
  system.host.key(testing::fKey(10), 1).wait(5);
  system.run();

  EXPECT_EQ(seen.dialled, call.address);
  // In the game, the note as it was read: the same board and counts, and the same last change.
  // (The game fills the trays, columns 11 to 13, as it draws the board.)
  ASSERT_EQ(inGame.size(), 1u);
  auto back = readKeptCall(inGame[0]);
  ASSERT_TRUE(back);
  constexpr std::size_t kPlayCells = 10 * 9;
  EXPECT_TRUE(std::equal(call.cells.begin(), call.cells.begin() + kPlayCells, back->cells.begin()));
  back->cells = call.cells;
  EXPECT_EQ(back, call);
  // F10 ends the call on purpose: the note is forgotten.
  ASSERT_FALSE(system.host.written.empty());
  EXPECT_EQ(system.host.written.back(), "");
}

TEST(KeptCallTest, ALineThatCannotBringTheCallBackStartsTheSystemAsUsual) {
  line::cable::TestCable cable;
  KeptCallSystem system(cable.end(0));
  system.host.kept = writeKeptCall(someCall());  // port 2: the cable's end
  testing::passOpeningPictures(system.host);
  system.run();
  EXPECT_EQ(system.host.written, std::vector<std::string>{""});
  EXPECT_NE(system.pc.screen.mode(), device::ScreenMode::colour640x480) << "a game screen";
}

}  // namespace
}  // namespace riverlink
