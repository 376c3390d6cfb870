// Two real programs in two windows side by side, joined by a call as two players join them: the
// first WAITs, the second DIALs it, and each chooses the standard pieces, up to the game screen.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_window.h"
#include "support/headless_pc.h"

namespace riverlink::e2e {

// How one of the programs is started.
struct ProgramStart {
  std::string line;  // what --com1 is given
  // The command the program is run under, as {ip, "netns", "exec", NAME}; empty for none.
  std::vector<std::string> launcher;
};

// A program with a folder of its own, in a window of its own.
struct Player {
  // `other` is the other program's window, passed over when this one is looked for.
  Player(const std::string& path, const ProgramStart& start, Window other);
  // The program killed at once (SIGKILL, as a crash ends it); then started again as it was,
  // with its folder as the killed run left it.
  void kill();
  void startAgain();
  testing::TempFolder dir;
  std::filesystem::path output = dir.path() / "output.txt";  // its standard output and error
  std::unique_ptr<ChildProcess> program;
  ProgramWindow window;
  std::string command;
  std::vector<std::string> arguments;
};

struct JoinedPrograms {
  std::unique_ptr<Player> waiting, calling;
};

// What the caller dials: `number`, with "/" and the call code the WAIT tells where there is one.
struct Dial {
  std::string number;
  bool withCallCode = false;
};

// Starts `program` twice and joins the two by a call, until each shows the game screen that
// `ready` accepts. Fails the test with a fatal failure where a step does not come: call it
// inside ASSERT_NO_FATAL_FAILURE.
void joinByCall(JoinedPrograms& players, const std::string& program, const ProgramStart& waiting,
                const ProgramStart& calling, const Dial& dial,
                const std::function<bool(const Capture&)>& ready);

}  // namespace riverlink::e2e
