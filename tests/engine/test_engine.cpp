// A UCI engine that misbehaves on purpose, for the adapter's faults. RIVERLINK_TEST_ENGINE
// chooses how it answers "go": silent (never), garbage (lines of nonsense and a bestmove of no
// form), crash (it dies), illegal (a well-formed move no rule allows), mute (it never even says
// uciok), stubborn (it stays after its input has ended, as only a signal can end it). Otherwise it
// answers with a fixed legal black opening move. RIVERLINK_TEST_ENGINE_PIDFILE, when set, receives
// its process id.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

int main() {
  std::string mode =
      std::getenv("RIVERLINK_TEST_ENGINE") ? std::getenv("RIVERLINK_TEST_ENGINE") : "";
  if (const char* pidFile = std::getenv("RIVERLINK_TEST_ENGINE_PIDFILE")) {
    std::ofstream(pidFile) << ::getpid() << "\n";
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "uci") {
      if (mode == "mute") continue;
      std::cout << "id name Riverlink test engine\nuciok" << std::endl;
    } else if (line == "isready") {
      std::cout << "readyok" << std::endl;
    } else if (line.rfind("go", 0) == 0) {
      if (mode == "silent") continue;
      if (mode == "crash") std::abort();
      if (mode == "garbage") {
        std::cout << "\x01\x02 nonsense\ninfo depth banana\nbestmove zz99xx" << std::endl;
      } else if (mode == "illegal") {
        std::cout << "bestmove a10a5" << std::endl;  // the chariot would jump its own soldier
      } else {
        std::cout << "info depth 1\nbestmove h10g8" << std::endl;  // the horse, from the start
      }
    } else if (line == "quit") {
      return 0;
    }
  }
  while (mode == "stubborn") std::this_thread::sleep_for(std::chrono::seconds(1));
}
