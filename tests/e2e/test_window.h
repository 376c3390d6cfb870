// A real window of the host on the virtual X server, with a PC drawing into it, and what a test
// needs to look at it and use it from outside: the colours it should show, xdotool for input.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "colours.h"
#include "device/pc.h"
#include "host/sdl/sdl_host.h"
#include "support/headless_pc.h"
#include "x_screen.h"
#include "xdotool.h"

namespace riverlink::e2e {

inline constexpr int kPresentAttempts = 100;  // rounds of 20 ms for a frame to reach the X server

struct Probe {
  int x, y;  // window pixels
  Rgb expected;
};

struct TestWindow {
  explicit TestWindow(int scale = 1);

  // Lets the host present until the window shows every probe, then checks them one by one.
  void expectShown(const std::vector<Probe>& probes, int tolerance, const std::string& what);
  // Lets the host run its events for a while.
  void run(std::chrono::milliseconds time);
  // Runs the host until `done` holds or the attempts run out; whether it held.
  template <typename Done>
  bool runUntil(Done done) {
    for (int i = 0; i < kPresentAttempts && !done(); ++i) run(std::chrono::milliseconds(20));
    return done();
  }
  // The window on the X server, once shown.
  Window window();

  const int scale;
  testing::TempFolder dir;
  host::sdl::SdlHost host;
  device::Pc pc;
  XScreen x;
};

}  // namespace riverlink::e2e
