// Two real programs in two windows, joined as two players would join them: by a null-modem cable
// (two pseudo-terminals that socat joins) or by their built-in modems on loopback. One waits,
// the other dials; then a move, a new position and a message made in one window show in the
// other, and F10 in one leaves the other as a game on one PC.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "colours.h"
#include "joined_programs.h"
#include "line/modem_test_support.h"
#include "program_window.h"
#include "retry_note.h"
#include "screen_checks.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using e2e::Capture;
using e2e::ProgramWindow;
using e2e::textColour;

enum class Joint { nullModemCable, builtInModems };

// What joins the two programs, and what each is told on its command line and at the dial prompt.
struct Connection {
  explicit Connection(Joint joint) {
    if (joint == Joint::nullModemCable) {
      auto a = (folder.path() / "a").string(), b = (folder.path() / "b").string();
      cable = std::make_unique<e2e::ChildProcess>(
          RIVERLINK_SOCAT,
          std::vector<std::string>{"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
      for (int i = 0; i < 100 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i) {
        std::this_thread::sleep_for(50ms);
      }
      waitingLine = a;
      callingLine = b;
      number = "5551234";
    } else {
      int port = testing::freeTcpPort();
      waitingLine = "modem:" + std::to_string(port);
      callingLine = "modem:" + std::to_string(testing::freeTcpPort());
      number = "127.0.0.1:" + std::to_string(port);
    }
  }
  testing::TempFolder folder;
  std::unique_ptr<e2e::ChildProcess> cable;
  std::string waitingLine, callingLine, number;
};

// The standard chariot on point (1, 1) and nothing on (3, 3): the starting position's corner.
bool atStart(const Capture& c) {
  return e2e::isGameScreen(c) && e2e::pieceWhite(c, 1, 1) > 0 && e2e::pieceWhite(c, 3, 3) == 0;
}

bool movedToThreeThree(const Capture& c) {
  return c.width == 640 && e2e::pieceWhite(c, 1, 1) == 0 && e2e::pieceWhite(c, 3, 3) > 0;
}

// Text row 28, the current message.
Capture messageRow(const Capture& c) {
  Capture row{640, 16, {}};
  for (int y = 432; y < 448; ++y) {
    for (int x = 0; x < 640; ++x) row.pixels.push_back(c.width == 640 ? c.at(x, y) : e2e::Rgb{});
  }
  return row;
}

// The seventh cell of the indicator (row 27, column 76): lit only by the last letter of OFFLINE.
int indicatorSeventhCell(const Capture& c) {
  return c.width == 640 ? e2e::count(c, 600, 416, 607, 431, textColour(14)) : -1;
}

class TwoProgramsTest : public ::testing::TestWithParam<Joint> {};

TEST_P(TwoProgramsTest, OneWaitsTheOtherDialsAndTheyPlayUntilOneLeaves) {
  Connection connection(GetParam());
  e2e::JoinedPrograms players;
  ASSERT_NO_FATAL_FAILURE(e2e::joinByCall(
      players, RIVERLINK_PROGRAM, {connection.waitingLine, {}}, {connection.callingLine, {}},
      {connection.number, GetParam() == Joint::builtInModems}, atStart));
  ProgramWindow& a = players.waiting->window;
  ProgramWindow& b = players.calling->window;

  ASSERT_EQ(a.drag(1, 1, 3, 3), 0);
  EXPECT_TRUE(b.waitFor(movedToThreeThree, "the piece dragged in the other window", 10s));

  ASSERT_EQ(b.type("key F4"), 0);
  EXPECT_TRUE(b.waitFor(atStart, "the starting position after F4", 10s));
  EXPECT_TRUE(a.waitFor(atStart, "the starting position sent by the other's F4", 10s));

  Capture before = messageRow(b.capture());
  ASSERT_EQ(a.type("key Tab sleep 0.3 type hello"), 0);
  ASSERT_EQ(a.type("sleep 0.2 key Return"), 0);
  EXPECT_TRUE(b.waitFor(
      [&](const Capture& c) {
        Capture row = messageRow(c);
        return row.pixels != before.pixels && row.pixels == messageRow(a.capture()).pixels;
      },
      "the message typed in the other window", 10s));
  EXPECT_EQ(indicatorSeventhCell(b.capture()), 0) << "ONLINE while the call is up";

  // The full redraw after the message throws away a key given while it runs, which a slow build
  // makes likely: F10 is given again until the program has ended.
  auto status = e2e::giveUntilEnded(
      "F10", [&] { EXPECT_EQ(a.type("key F10"), 0); },
      [&](std::chrono::milliseconds limit) { return players.waiting->program->waitForExit(limit); },
      3s);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(b.waitFor([](const Capture& c) { return indicatorSeventhCell(c) > 0; },
                        "OFFLINE once the other has hung up", 10s));
  EXPECT_TRUE(b.waitFor(
      [](const Capture& c) {
        return c.width == 640 &&
               e2e::textAt(c, 29, 1, 38) == "Your friend hung up: the call is over.";
      },
      "the hang-up told in words", 10s));

  // A game on one PC now: its moves stay here and F10 leaves at once, sending nothing.
  ASSERT_EQ(b.drag(1, 1, 3, 3), 0);
  EXPECT_TRUE(b.waitFor(movedToThreeThree, "a move after the call", 10s));
  // The move's redraw may throw away a key given while it runs, as above.
  status = e2e::giveUntilEnded(
      "F10", [&] { EXPECT_EQ(b.type("key F10"), 0); },
      [&](std::chrono::milliseconds limit) { return players.calling->program->waitForExit(limit); },
      3s);
  EXPECT_EQ(status, 0);
}

std::string jointName(const ::testing::TestParamInfo<Joint>& joint) {
  return joint.param == Joint::nullModemCable ? "NullModemCable" : "BuiltInModems";
}

INSTANTIATE_TEST_SUITE_P(Joints, TwoProgramsTest,
                         ::testing::Values(Joint::nullModemCable, Joint::builtInModems), jointName);

}  // namespace
}  // namespace riverlink
