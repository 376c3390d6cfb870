// gtest comes before the X headers, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "colours.h"
#include "joined_programs.h"
#include "told_call_code.h"

namespace riverlink::e2e {

Player::Player(const std::string& path, const ProgramStart& start, Window other)
    : window(other), arguments(start.launcher.begin(), start.launcher.end()) {
  command = path;
  if (!arguments.empty()) {
    command = arguments.front();
    arguments.erase(arguments.begin());
    arguments.push_back(path);
  }
  for (const char* option :
       {"--dir", dir.path().c_str(), "--scale", "1", "--mute", "--no-port-mapping", "--com1"}) {
    arguments.emplace_back(option);
  }
  arguments.push_back(start.line);
  program = std::make_unique<ChildProcess>(command, arguments, output);
}

void Player::kill() {
  ::kill(program->pid(), SIGKILL);
  EXPECT_EQ(program->waitForExit(std::chrono::seconds(10)), -1) << "the program was not killed";
  window.forget();
}

void Player::startAgain() {
  program = std::make_unique<ChildProcess>(command, arguments, output);
}

namespace {

// What the program wrote, for a failure that it may explain.
std::string outputOf(const Player& player) {
  std::ifstream in(player.output);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// From the program's start to its main menu, its window moved to (x, 0). A loaded machine, with
// a sanitized build starting beside other window tests, may take many seconds to show it.
void reachMenu(Player& player, int x, const std::string& which) {
  ProgramWindow& w = player.window;
  ASSERT_TRUE(w.waitFor([](const Capture&) { return true; }, "the " + which + " program's window",
                        std::chrono::seconds(60)))
      << "the program wrote: " << outputOf(player);
  w.moveTo(x, 0);
  ASSERT_TRUE(reachMainMenu(w)) << "the program wrote: " << outputOf(player);
}

}  // namespace

void joinByCall(JoinedPrograms& players, const std::string& program, const ProgramStart& waiting,
                const ProgramStart& calling, const Dial& dial,
                const std::function<bool(const Capture&)>& ready) {
  using namespace std::chrono_literals;
  players.waiting = std::make_unique<Player>(program, waiting, 0);
  ProgramWindow& a = players.waiting->window;
  ASSERT_NO_FATAL_FAILURE(reachMenu(*players.waiting, 0, "waiting"));
  ASSERT_EQ(a.type("key 2 sleep 0.2 key 1"), 0);  // WAIT on port 1
  std::string number = dial.number;
  if (dial.withCallCode) {
    // The address the waiting player gives carries the wait's call code.
    std::string code = toldCallCode(players.waiting->output);
    ASSERT_EQ(code.size(), 6u) << "WAIT told no call code";
    number += "/" + code;
  }

  players.calling = std::make_unique<Player>(program, calling, a.window());
  ProgramWindow& b = players.calling->window;
  ASSERT_NO_FATAL_FAILURE(reachMenu(*players.calling, 700, "calling"));
  ASSERT_EQ(b.type("key 1 sleep 0.2 key 1 sleep 0.2 type " + number), 0);  // DIAL
  ASSERT_EQ(b.type("key Return"), 0);

  for (ProgramWindow* w : {&a, &b}) {
    ASSERT_TRUE(w->waitFor([](const Capture& c) { return shows(c, textColour(2)); },
                           "the choice of pieces once connected"));
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(w->type("key 1"), 0);
    ASSERT_TRUE(w->waitFor(ready, "the game screen"));
  }
}

}  // namespace riverlink::e2e
