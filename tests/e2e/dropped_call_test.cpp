// Two real programs in two network namespaces of their own, joined by a virtual cable, their
// built-in modems calling across it, with the tests' short call times. Mid-game nftables swallows
// every packet between them, as a router that drops the line does, first for a user's 25 seconds
// (shorter than the silence limit: nobody is told, and the move lands once the network is
// back) and then for twice the limit, while one player moves: once the network is back both
// show ONLINE, both boards are the mover's, and F9 still ends the call for good.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "colours.h"
#include "joined_programs.h"
#include "program_window.h"
#include "screen_checks.h"
#include "support/headless_pc.h"
#include "support/short_call_times.h"
#include "told_call_code.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using e2e::Capture;
using e2e::ProgramWindow;
using e2e::textColour;
using Clock = std::chrono::steady_clock;

// How long a call takes to notice that nothing gets through (the silence limit, shortened).
constexpr auto kNoticed = testing::kShortCallTimes.beatSilence;
// Shorter than it takes to notice (a user's 25 seconds): the calling side comes back over a
// fresh connection as soon as the network is there, so the move only waits for the network.
// Longer: both notice, and the caller dials again until it gets through.
constexpr auto kShortCut = std::chrono::milliseconds(25'000) / testing::kCallTimeDivisor,
               kLongCut = kNoticed * 2;

bool run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Two namespaces named after this process, a veth pair between them, and in the first a table
// that drops everything on its end of the pair while the cut is on.
struct Network {
  const std::string id = std::to_string(::getpid());
  const std::string waiting = "rlwait" + id, calling = "rlcall" + id;
  const std::string waitingEnd = "rlw" + id, callingEnd = "rlc" + id;
  static constexpr const char* kWaitingAddress = "198.51.100.1";
  bool ready = false;

  Network() {
    ready = run("ip netns add " + waiting) && run("ip netns add " + calling) &&
            run("ip link add " + waitingEnd + " netns " + waiting + " type veth peer name " +
                callingEnd + " netns " + calling) &&
            run("ip -n " + waiting + " addr add 198.51.100.1/24 dev " + waitingEnd) &&
            run("ip -n " + calling + " addr add 198.51.100.2/24 dev " + callingEnd) &&
            run("ip -n " + waiting + " link set " + waitingEnd + " up") &&
            run("ip -n " + calling + " link set " + callingEnd + " up") &&
            run("ip -n " + waiting + " link set lo up") &&
            run("ip -n " + calling + " link set lo up") &&
            run("ip netns exec " + waiting +
                " nft -f - <<'EOF'\n"
                "table inet rlcut {\n"
                "  chain in { type filter hook input priority 0; }\n"
                "  chain out { type filter hook output priority 0; }\n"
                "}\nEOF");
  }
  ~Network() {
    run("ip netns del " + waiting + " 2>/dev/null");
    run("ip netns del " + calling + " 2>/dev/null");
  }
  bool cut() {
    return run("ip netns exec " + waiting + " nft add rule inet rlcut in iifname " + waitingEnd +
               " drop") &&
           run("ip netns exec " + waiting + " nft add rule inet rlcut out oifname " + waitingEnd +
               " drop");
  }
  bool restore() {
    return run("ip netns exec " + waiting + " nft flush chain inet rlcut in") &&
           run("ip netns exec " + waiting + " nft flush chain inet rlcut out");
  }
};

// The test's X server, for programs in other network namespaces. Those reach a server only by
// its socket file in /tmp/.X11-unix, which another X server looking for a free number (one in
// a namespace of its own, say) may replace at any time. So the server is offered on a file of
// the test's own instead, which socat carries to the server's socket in the test's namespace,
// and each program sees that file's folder as its /tmp/.X11-unix.
struct DisplayForNamespaces {
  testing::TempFolder folder;
  std::unique_ptr<e2e::ChildProcess> relay;
  bool ready = false;

  DisplayForNamespaces() {
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') return;
    const std::string number = std::string(display + 1).substr(0, std::strcspn(display + 1, "."));
    const auto file = folder.path() / ("X" + number);
    relay = std::make_unique<e2e::ChildProcess>(
        RIVERLINK_SOCAT, std::vector<std::string>{"UNIX-LISTEN:" + file.string() + ",fork",
                                                  "ABSTRACT-CONNECT:/tmp/.X11-unix/X" + number});
    for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    ready = std::filesystem::exists(file);
  }
  // The command a program is run under in the namespace `name`, with this display.
  std::vector<std::string> launcher(const std::string& name) const {
    return {RIVERLINK_IP,
            "netns",
            "exec",
            name,
            "sh",
            "-c",
            "mount --bind \"$0\" /tmp/.X11-unix && exec \"$@\"",
            folder.path().string()};
  }
};

// Cells 70 to 75 and 76 of row 27: the indicator, and the cell only OFFLINE's last letter
// lights. A redrawn message bar after the call's return clears that cell.
int indicatorCells(const Capture& c) {
  return c.width == 640 ? e2e::count(c, 552, 416, 599, 431, textColour(14)) : -1;
}
bool offline(const Capture& c) {
  return c.width == 640 && e2e::count(c, 600, 416, 607, 431, textColour(14)) > 0;
}
bool online(const Capture& c) {
  return indicatorCells(c) > 0 && !offline(c);
}

// Which points of the play area hold a piece.
std::vector<bool> occupied(const Capture& c) {
  std::vector<bool> cells;
  for (int column = 1; column <= 10; ++column)
    for (int row = 1; row <= 9; ++row) cells.push_back(e2e::pieceWhite(c, column, row) > 0);
  return cells;
}

bool holds(const Capture& c, int column, int row) {
  return c.width == 640 && e2e::pieceWhite(c, column, row) > 0;
}

// The message bar's rows under the current message: what the line says of the call.
std::string lineRow(const Capture& c) {
  return c.width == 640 ? e2e::textAt(c, 29, 1, 79) : std::string();
}
std::function<bool(const Capture&)> rowSays(const std::string& words) {
  return [words](const Capture& c) { return lineRow(c).starts_with(words); };
}

// The two programs joined by a call across the namespaces, both at the game screen, ONLINE.
void joinAcross(const Network& net, const DisplayForNamespaces& display,
                e2e::JoinedPrograms& players) {
  ASSERT_NO_FATAL_FAILURE(
      e2e::joinByCall(players, RIVERLINK_PROGRAM, {"modem:2400", display.launcher(net.waiting)},
                      {"modem:2400", display.launcher(net.calling)},
                      {std::string(Network::kWaitingAddress) + ":2400", true},
                      [](const Capture& c) { return e2e::isGameScreen(c) && online(c); }));
}

TEST(DroppedCallTest, TheCallComesBackWithTheMoversBoardAndF9StillEndsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  testing::ProgramsOnShortCallTimes shortTimes;
  Network net;
  ASSERT_TRUE(net.ready) << "cannot set up the namespaces";

  DisplayForNamespaces display;
  ASSERT_TRUE(display.ready) << "cannot offer the X server to the namespaces";

  e2e::JoinedPrograms players;
  ASSERT_NO_FATAL_FAILURE(joinAcross(net, display, players));
  ProgramWindow& a = players.waiting->window;
  ProgramWindow& b = players.calling->window;

  // Shorter than it takes to notice, so the move only waits for the network.
  ASSERT_TRUE(net.cut());
  auto cutAt = Clock::now();
  ASSERT_EQ(a.drag(1, 1, 3, 3), 0);
  EXPECT_TRUE(a.waitFor([](const Capture& c) { return holds(c, 3, 3); }, "the move made"));
  std::this_thread::sleep_until(cutAt + kShortCut);
  EXPECT_TRUE(online(a.capture()) && online(b.capture())) << "a short outage was told";
  ASSERT_TRUE(net.restore());
  auto restoredAt = Clock::now();
  EXPECT_TRUE(b.waitFor([](const Capture& c) { return holds(c, 3, 3) && !holds(c, 1, 1); },
                        "the move made during a short time without a network", 10s));
  std::cout
      << "the move held up by a short outage landed "
      << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restoredAt).count()
      << " ms after the network's return\n";
  EXPECT_TRUE(online(a.capture()) && online(b.capture()));

  // Longer: both notice, show OFFLINE, and the caller dials again until it gets through.
  ASSERT_TRUE(net.cut());
  cutAt = Clock::now();
  ASSERT_EQ(a.drag(3, 3, 6, 5), 0);
  EXPECT_TRUE(a.waitFor(offline, "OFFLINE on the mover's side", 60s));
  EXPECT_TRUE(b.waitFor(offline, "OFFLINE on the other side", 60s));
  ASSERT_EQ(a.drag(1, 9, 2, 7), 0);  // one more while the call is known to be down
  std::this_thread::sleep_until(cutAt + kLongCut);
  ASSERT_TRUE(net.restore());
  restoredAt = Clock::now();
  auto level = [&](const Capture& c) {
    return online(c) && holds(c, 6, 5) && holds(c, 2, 7) && !holds(c, 3, 3) && !holds(c, 1, 9);
  };
  EXPECT_TRUE(b.waitFor(level, "the mover's board, ONLINE, on the other side", 10s));
  EXPECT_TRUE(a.waitFor(online, "ONLINE on the mover's side", 10s));
  std::cout
      << "both ONLINE with the boards level "
      << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restoredAt).count()
      << " ms after the network's return\n";
  EXPECT_EQ(occupied(a.capture()), occupied(b.capture()));

  // F9 ends the call for good: the other side goes on alone, and nobody dials again.
  ASSERT_EQ(b.type("key F9"), 0);
  EXPECT_TRUE(a.waitFor(offline, "OFFLINE once the other has hung up", 10s));
  std::this_thread::sleep_for(testing::kQuietSpell);
  EXPECT_TRUE(offline(a.capture())) << "the call came back after F9";
}

// The caller killed at once, as a crash ends it: the waiting side takes that as a drop, never as
// a hang-up, and shows none of its modem's words as a message. Started again with the same
// folder, the caller comes straight back into the game with the board level, the move made
// meanwhile on the waiting side included. What it kept for that is for its user alone, and goes
// once the call ends on purpose.
TEST(DroppedCallTest, ACallerKilledAndStartedAgainComesBackIntoTheGame) {
  if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  testing::ProgramsOnShortCallTimes shortTimes;
  Network net;
  ASSERT_TRUE(net.ready) << "cannot set up the namespaces";
  DisplayForNamespaces display;
  ASSERT_TRUE(display.ready) << "cannot offer the X server to the namespaces";
  e2e::JoinedPrograms players;
  ASSERT_NO_FATAL_FAILURE(joinAcross(net, display, players));
  ProgramWindow& a = players.waiting->window;
  ProgramWindow& b = players.calling->window;

  ASSERT_EQ(a.drag(1, 1, 3, 3), 0);
  EXPECT_TRUE(b.waitFor([](const Capture& c) { return holds(c, 3, 3) && !holds(c, 1, 1); },
                        "the move in the caller's window", 10s));
  const auto kept = players.calling->dir.path() / "kept-call.txt";
  ASSERT_TRUE(std::filesystem::exists(kept)) << "the caller keeps nothing of its call";
  EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  players.calling->kill();
  EXPECT_TRUE(a.waitFor(offline, "OFFLINE once the caller was killed", 30s));
  EXPECT_TRUE(
      a.waitFor(rowSays("The call dropped: waiting for your friend"), "the drop told", 10s));
  ASSERT_EQ(a.drag(1, 9, 2, 7), 0);  // while the caller is away
  EXPECT_TRUE(a.waitFor([](const Capture& c) { return holds(c, 2, 7); }, "the move made"));
  players.calling->startAgain();
  ASSERT_TRUE(b.waitFor([](const Capture&) { return true; }, "the caller's new window", 60s));
  b.moveTo(700, 0);  // beside the other, as before
  auto level = [](const Capture& c) {
    return online(c) && holds(c, 3, 3) && holds(c, 2, 7) && !holds(c, 1, 1) && !holds(c, 1, 9);
  };
  EXPECT_TRUE(b.waitFor(level, "the caller started again back in the game, its board level", 60s));
  EXPECT_TRUE(a.waitFor(online, "ONLINE on the waiting side", 10s));
  // The pointer, which the new window found at its centre, off the board.
  ASSERT_EQ(b.type("mousemove --window " + b.id() + " 630 470"), 0);
  EXPECT_TRUE(b.waitFor([&](const Capture& c) { return occupied(c) == occupied(a.capture()); },
                        "the same board on both sides", 10s));
  EXPECT_EQ(e2e::textAt(a.capture(), 28, 1, 79).find("CARRIER"), std::string::npos)
      << "the modem's words shown as a message";

  // F9 ends the call on purpose: the other side is told, and nothing is kept to come back to.
  ASSERT_EQ(b.type("key F9"), 0);
  EXPECT_TRUE(a.waitFor(rowSays("Your friend hung up: the call is over."), "the hang-up told"));
  EXPECT_TRUE(e2e::menuFromTitle(b));
  EXPECT_FALSE(std::filesystem::exists(kept)) << "a call ended on purpose is still kept";
}

// The waiting player hangs up while the call is down: once the network is back, the caller is
// told so and stops dialling, and its first dial of the waiting side's next WAIT is the call.
TEST(DroppedCallTest, TheWaitingSidesF9DuringADropStopsTheCallerAndANewWaitTakesItsFirstDial) {
  if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  testing::ProgramsOnShortCallTimes shortTimes;
  Network net;
  ASSERT_TRUE(net.ready) << "cannot set up the namespaces";
  DisplayForNamespaces display;
  ASSERT_TRUE(display.ready) << "cannot offer the X server to the namespaces";
  e2e::JoinedPrograms players;
  ASSERT_NO_FATAL_FAILURE(joinAcross(net, display, players));
  ProgramWindow& a = players.waiting->window;
  ProgramWindow& b = players.calling->window;
  const std::string firstCode = e2e::toldCallCode(players.waiting->output);

  ASSERT_TRUE(net.cut());
  EXPECT_TRUE(a.waitFor(offline, "OFFLINE on the waiting side", 60s));
  EXPECT_TRUE(b.waitFor(offline, "OFFLINE on the caller's side", 60s));
  ASSERT_EQ(a.type("key F9"), 0);
  ASSERT_TRUE(e2e::menuFromTitle(a));
  ASSERT_TRUE(net.restore());
  EXPECT_TRUE(b.waitFor(rowSays("Your friend hung up while the call was down: the call is over."),
                        "the caller told why it stopped", 60s));
  EXPECT_TRUE(offline(b.capture()));

  ASSERT_EQ(a.type("key 2 sleep 0.2 key 1"), 0);  // WAIT again, with a fresh code
  const std::string code = e2e::toldCallCode(players.waiting->output, 15s, firstCode);
  ASSERT_EQ(code.size(), 6u) << "the new WAIT told no call code";
  ASSERT_EQ(b.type("key F9"), 0);
  ASSERT_TRUE(e2e::menuFromTitle(b));
  ASSERT_EQ(b.type("key 1 sleep 0.2 key 1 sleep 0.2 type " + std::string(Network::kWaitingAddress) +
                   ":2400/" + code),
            0);
  ASSERT_EQ(b.type("key Return"), 0);
  // The first dial is the call: a dial taken for a guess would say so, and WAIT a fresh code.
  for (ProgramWindow* w : {&a, &b}) {
    EXPECT_TRUE(w->waitFor([](const Capture& c) { return e2e::shows(c, textColour(2)); },
                           "the choice of pieces once connected", 20s));
  }
}

}  // namespace
}  // namespace riverlink
