// gtest before Xlib, whose macro None would break gtest's type of that name.
#include <gtest/gtest.h>

#include "program_window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "colours.h"
#include "xdotool.h"

namespace riverlink::e2e {

using namespace std::chrono_literals;

bool ProgramWindow::waitFor(const std::function<bool(const Capture&)>& seen,
                            const std::string& what) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms)) {
    if (!window) window = x.findWindow("Riverlink").value_or(0);
    if (window && seen(x.capture(window))) return true;
  }
  ADD_FAILURE() << "never saw " << what;
  return false;
}

int countColour(const Capture& image, int x1, int y1, int x2, int y2, Rgb colour) {
  int n = 0;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) n += image.at(x, y) == colour;
  }
  return n;
}

bool showsColour(const Capture& image, Rgb colour) {
  return image.width > 0 && countColour(image, 0, 0, image.width - 1, image.height - 1, colour) > 0;
}

// The text screen is scaled to fill the window smoothly, so the logo's edges show darker shades
// of its colour; any other colour is another screen.
bool showsTitle(const Capture& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  int all = image.width * image.height;
  int logo = countColour(image, 0, 0, image.width - 1, image.height - 1, textColour(9));
  bool onlyLogoShades = std::all_of(image.pixels.begin(), image.pixels.end(), [](Rgb p) {
    return p.r == p.g && std::abs(p.b - 3 * p.r) <= 3;
  });
  return logo > all / 100 && onlyLogoShades;
}

// The program shows no opening pictures yet; once it does, each is waited for and passed with
// a key here.
constexpr int kOpeningPictures = 0;

bool reachTitle(ProgramWindow& w) {
  if (!w.waitFor([](const Capture& c) { return c.width > 0; }, "the window")) return false;
  w.x.focus(w.window);
  for (int picture = 0; picture < kOpeningPictures; ++picture) {
    auto notTitle = [](const Capture& c) { return !showsTitle(c); };
    if (!w.waitFor(notTitle, "opening picture " + std::to_string(picture + 1))) return false;
    std::this_thread::sleep_for(500ms);
    if (xdotool("key space") != 0) return false;
  }
  return w.waitFor(showsTitle, "the title");
}

}  // namespace riverlink::e2e
