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

bool allBlack(const Capture& image) {
  return image.width > 0 && countColour(image, 0, 0, image.width - 1, image.height - 1, Rgb{}) ==
                                image.width * image.height;
}

bool passOpeningPictures(ProgramWindow& w) {
  auto lit = [](const Capture& c) { return !allBlack(c); };
  if (!w.waitFor(lit, "the first opening picture")) return false;
  w.x.focus(w.window);
  std::this_thread::sleep_for(200ms);
  if (xdotool("key space") != 0) {
    ADD_FAILURE() << "xdotool is needed to type into the window";
    return false;
  }
  std::this_thread::sleep_for(300ms);
  if (xdotool("key space") != 0) return false;
  // The fade-in lights a few entries per tick for about 0.4 s; its sky lights last.
  std::this_thread::sleep_for(1500ms);
  if (!w.waitFor(lit, "the second opening picture")) return false;
  return xdotool("key space") == 0;
}

bool reachTitle(ProgramWindow& w) {
  return passOpeningPictures(w) && w.waitFor(showsTitle, "the title");
}

}  // namespace riverlink::e2e
