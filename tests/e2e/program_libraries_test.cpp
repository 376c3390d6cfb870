// What the running program has loaded, read from its memory map: by default its window needs
// no GL library at all; a renderer the user names through SDL's own variable is still honoured.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "child_process.h"
#include "support/headless_pc.h"
#include "x_screen.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;

// The GL stack and what it brings along on a machine without a GPU driver.
bool isGlLibrary(const std::string& path) {
  for (const char* part : {"libGL", "libEGL", "libLLVM", "libgallium", "/dri/", "libvulkan"}) {
    if (path.find(part) != std::string::npos) return true;
  }
  return false;
}

std::set<std::string> glLibrariesOf(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    auto slash = line.find('/');
    if (slash != std::string::npos && isGlLibrary(line.substr(slash))) {
      found.insert(line.substr(slash));
    }
  }
  return found;
}

// The program started with SDL_RENDER_DRIVER set to `driver` (unset when empty), once its
// window is on the screen and has had time to show its first frames.
std::set<std::string> glLibrariesWith(const std::string& driver) {
  testing::TempFolder dir;
  if (driver.empty()) {
    unsetenv("SDL_RENDER_DRIVER");
  } else {
    setenv("SDL_RENDER_DRIVER", driver.c_str(), 1);
  }
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  e2e::ChildProcess program(RIVERLINK_PROGRAM,
                            {"--dir", dir.path().string(), "--scale", "1", "--mute", "--no-port-mapping"});
  unsetenv("SDL_RENDER_DRIVER");
  e2e::XScreen x;
  // SDL may replace its window while it is being looked for; that is no error of the test.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::optional<Window> window;
  for (auto end = std::chrono::steady_clock::now() + 20s;
       !window && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
    window = x.findWindow("Riverlink");
  }
  EXPECT_TRUE(window) << "the window never showed";
  std::this_thread::sleep_for(500ms);
  return glLibrariesOf(program.pid());
}

TEST(ProgramLibrariesTest, TheWindowLoadsNoGlUnlessTheUserNamesAGlRenderer) {
  auto byDefault = glLibrariesWith("");
  EXPECT_TRUE(byDefault.empty()) << "mapped: " << *byDefault.begin();
  EXPECT_TRUE(glLibrariesWith("software").empty());
  EXPECT_FALSE(glLibrariesWith("opengl").empty()) << "SDL_RENDER_DRIVER=opengl is not honoured";
}

}  // namespace
}  // namespace riverlink
