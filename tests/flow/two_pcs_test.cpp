// Two PCs on one cable, each running the whole system on its own thread: one waits for the
// call, the other dials, and a move made on one shows on the other.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "device/run_system.h"
#include "flow/start_system.h"
#include "line/test_cable.h"
#include "support/headless_pc.h"
#include "support/opening_steps.h"
#include "support/test_pieces.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;

struct Player {
  Player(line::TestCable& cable, int side)
      : pc(host, {dir.path(), assets.path()}, {cable.end(side), nullptr}) {
    testing::writeTestPieces(assets);
    testing::copyOpeningPictures(assets);
    testing::passOpeningPictures(host);
    host.setLinger(2s);  // the other PC may still send something
  }
  void run() {
    try {
      device::runSystem(pc, [&] { flow::startSystem(pc); });
    } catch (const headless::ScriptEnded&) {
    }
  }
  testing::TempFolder dir, assets;
  headless::HeadlessHost host;
  device::Pc pc;
};

TEST(TwoPcsTest, AMoveOnOnePcShowsOnTheOther) {
  line::TestCable cable;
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

}  // namespace
}  // namespace riverlink
