// How the real program ends, seen from outside: closing its window as a window manager asks ends
// it with status 0 at the menu and in a call whose peer reads nothing; F10 in a call ends it with
// status 0 too, and the peer on loopback has its hang-up byte, then an orderly end of the call.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "colours.h"
#include "program_window.h"
#include "retry_note.h"
#include "support/headless_pc.h"
#include "support/loopback_listener.h"
#include "x_screen.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using e2e::Capture;

// A listener on loopback that takes the program's call and reads its bytes only when asked.
class LoopbackPeer {
 public:
  std::string number() const { return "127.0.0.1:" + std::to_string(listener_.port()); }

  bool accept(std::chrono::milliseconds limit) {
    call_ = listener_.accept(limit);
    return bool(call_);
  }
  // Reads until the program ends the call or `limit` passes; whether it ended the call.
  bool readToTheEnd(std::chrono::milliseconds limit) {
    char chunk[4096];
    for (auto end = std::chrono::steady_clock::now() + limit;
         call_ && std::chrono::steady_clock::now() < end;) {
      pollfd p{call_.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::recv(call_.get(), chunk, sizeof chunk, 0);
      if (n <= 0) return n == 0;
      received_.append(chunk, static_cast<std::size_t>(n));
    }
    return false;
  }
  const std::string& received() const { return received_; }

 private:
  testing::LoopbackListener listener_;
  os::UniqueFd call_;
  std::string received_;
};

struct Program {
  Program()
      : process(RIVERLINK_PROGRAM, {"--dir", dir.path().string(), "--scale", "1", "--mute",
                                    // the loopback peer is no Riverlink: it greets no code back
                                    "--no-port-mapping", "--no-call-code"}) {}
  testing::TempFolder dir;
  e2e::ChildProcess process;
  e2e::ProgramWindow window;
};

// From the main menu: DIAL on port 1 to the peer, then the standard pieces.
void callToTheGame(Program& p, LoopbackPeer& peer) {
  ASSERT_EQ(p.window.type("key 1 sleep 0.2 key 1 sleep 0.2 type " + peer.number()), 0);
  ASSERT_EQ(p.window.type("key Return"), 0);
  ASSERT_TRUE(peer.accept(10s)) << "the program never called";
  ASSERT_TRUE(p.window.waitFor([](const Capture& c) { return e2e::shows(c, e2e::textColour(2)); },
                               "the choice of pieces once connected"));
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(p.window.type("key 1"), 0);
  ASSERT_TRUE(p.window.waitFor(e2e::isGameScreen, "the game screen"));
}

void closeTheWindow(Program& p) {
  e2e::XScreen x;
  x.requestClose(p.window.window());
}

TEST(ProgramEndingTest, ClosingTheWindowAtTheMenuEndsWithStatusZero) {
  Program p;
  ASSERT_TRUE(e2e::reachMainMenu(p.window));
  closeTheWindow(p);
  EXPECT_EQ(p.process.waitForExit(10s), 0);
}

TEST(ProgramEndingTest, ClosingTheWindowInACallWhosePeerReadsNothingEndsWithStatusZero) {
  LoopbackPeer peer;
  Program p;
  ASSERT_TRUE(e2e::reachMainMenu(p.window));
  ASSERT_NO_FATAL_FAILURE(callToTheGame(p, peer));
  ASSERT_EQ(p.window.drag(1, 1, 3, 3), 0);  // a move's bytes for a peer that never reads them
  ASSERT_EQ(p.window.type("key Tab sleep 0.3 type unread sleep 0.2 key Return"), 0);
  std::this_thread::sleep_for(500ms);
  closeTheWindow(p);
  EXPECT_EQ(p.process.waitForExit(10s), 0);
}

TEST(ProgramEndingTest, FTenInACallEndsWithStatusZeroAndThePeerHasTheHangUp) {
  LoopbackPeer peer;
  Program p;
  ASSERT_TRUE(e2e::reachMainMenu(p.window));
  ASSERT_NO_FATAL_FAILURE(callToTheGame(p, peer));
  // The full redraw after the game screen shows throws away a key given while it runs, which a
  // slow build makes likely: F10 is given again until the program has ended.
  auto status = e2e::giveUntilEnded(
      "F10", [&] { EXPECT_EQ(p.window.type("key F10"), 0); },
      [&](std::chrono::milliseconds limit) { return p.process.waitForExit(limit); }, 3s);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(peer.readToTheEnd(10s)) << "the call ends in order";
  EXPECT_NE(peer.received().find("\x07\r"), std::string::npos)
      << "the hang-up message reached the peer; it had: " << peer.received();
}

}  // namespace
}  // namespace riverlink
