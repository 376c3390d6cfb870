// The real program's window as a test sees it on the virtual X server, and the steps that take
// it past the opening pictures.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "x_screen.h"
#include "xdotool.h"

namespace riverlink::e2e {

// Every pixel of the rectangle from (x1, y1) to (x2, y2) that shows this colour.
inline int count(const Capture& image, int x1, int y1, int x2, int y2, Rgb colour) {
  int n = 0;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) n += image.at(x, y) == colour;
  }
  return n;
}

inline bool shows(const Capture& image, Rgb colour) {
  return image.width > 0 && count(image, 0, 0, image.width - 1, image.height - 1, colour) > 0;
}

inline bool allBlack(const Capture& image) {
  return image.width > 0 &&
         count(image, 0, 0, image.width - 1, image.height - 1, Rgb{}) == image.width * image.height;
}

struct ProgramWindow {
  XScreen x;
  Window window = 0;

  // Waits up to 20 s for the window to show what `seen` looks for.
  bool waitFor(const std::function<bool(const Capture&)>& seen, const std::string& what) {
    using namespace std::chrono_literals;
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
      if (!window) window = x.findWindow("Riverlink").value_or(0);
      if (window && seen(x.capture(window))) return true;
    }
    ADD_FAILURE() << "never saw " << what;
    return false;
  }
  std::string id() const { return std::to_string(window); }
};

// From the start to the title: a key at the first picture, a key before the second fades in and
// one once it has.
inline bool passOpeningPictures(ProgramWindow& w) {
  using namespace std::chrono_literals;
  auto lit = [](const Capture& c) { return !allBlack(c); };
  if (!w.waitFor(lit, "the first opening picture")) return false;
  w.x.focus(w.window);
  std::this_thread::sleep_for(200ms);
  if (xdotool("key space") != 0) {
    ADD_FAILURE() << "xdotool is needed to type into the window";
    return false;
  }
  std::this_thread::sleep_for(300ms);
  xdotool("key space");
  // The fade-in lights a few entries per tick for about 0.4 s; its sky lights last.
  std::this_thread::sleep_for(1500ms);
  if (!w.waitFor(lit, "the second opening picture")) return false;
  return xdotool("key space") == 0;
}

}  // namespace riverlink::e2e
