// gtest comes before the X headers, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "program_window.h"
#include "seen_picture.h"
#include "xdotool.h"

namespace riverlink::e2e {

using namespace std::chrono_literals;

// Both corners are part of the square, so a whole image runs to width - 1 and height - 1. When x2
// is below x1 or y2 below y1 the loops do not run and the count is 0.
int count(const Capture& image, int x1, int y1, int x2, int y2, Rgb colour) {
  int n = 0;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) n += image.at(x, y) == colour;
  }
  return n;
}

bool shows(const Capture& image, Rgb colour) {
  return image.width > 0 && count(image, 0, 0, image.width - 1, image.height - 1, colour) > 0;
}

bool allBlack(const Capture& image) {
  return image.width > 0 &&
         count(image, 0, 0, image.width - 1, image.height - 1, Rgb{}) == image.width * image.height;
}

int pieceWhite(const Capture& image, int column, int row) {
  if (image.width < 640 || image.height < 480) return -1;
  // Forty pixels each way: point (1, 1) covers 25 to 64 across and down. The -1 for a capture that
  // is too small keeps it apart from an empty point's 0, and still fails a caller's `> 0`.
  return count(image, 40 * column - 15, 40 * row - 15, 40 * column + 24, 40 * row + 24, kWhite);
}

bool ProgramWindow::waitFor(const std::function<bool(const Capture&)>& seen,
                            const std::string& what, std::chrono::milliseconds limit) {
  Capture last;
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms)) {
    // The window is looked up only while none is known, then kept for later waits until forget()
    // clears it; focus, type and drag rely on it having been found here.
    if (!window_) window_ = x_.findWindow("Riverlink", other_).value_or(0);
    if (!window_) continue;
    last = x_.capture(window_);
    if (seen(last)) return true;
  }
  // The failure is recorded without ending the test, so callers must look at the result before
  // they go on.
  ADD_FAILURE() << "never saw " << what << " within " << limit.count() << " ms; the window showed "
                << (window_ ? keepSeen(last, what) : "nothing: no window was found");
  return false;
}

int ProgramWindow::type(const std::string& xdotoolArguments) {
  x_.focus(window_);
  return xdotool(xdotoolArguments);
}

int ProgramWindow::drag(int c1, int r1, int c2, int r2) {
  auto at = [&](int c, int r) {
    return " mousemove --window " + id() + " " + std::to_string(40 * c + 5) + " " +
           std::to_string(40 * r + 5);
  };
  std::string steps = at(c1, r1) + " sleep 0.2 mousedown 1 sleep 0.2";
  for (int i = 1; i <= 8; ++i) {
    // Each step is an eighth of the way: from column 1 to 3, x goes from 45 to 125 by 10 pixels.
    // Multiplying before dividing makes step 8 land exactly on the target point.
    int x = 40 * c1 + 5 + (40 * (c2 - c1)) * i / 8, y = 40 * r1 + 5 + (40 * (r2 - r1)) * i / 8;
    steps += " mousemove --window " + id() + " " + std::to_string(x) + " " + std::to_string(y) +
             " sleep 0.03";
  }
  // Everything goes to xdotool as one command, so the window is focused once, before the button
  // goes down, and not again during the drag.
  return type(steps + " sleep 0.2 mouseup 1");
}

bool passOpeningPictures(ProgramWindow& w) {
  auto lit = [](const Capture& c) { return !allBlack(c); };
  if (!w.waitFor(lit, "the first opening picture")) return false;
  w.focus();
  std::this_thread::sleep_for(200ms);
  if (xdotool("key space") != 0) {
    ADD_FAILURE() << "xdotool is needed to type into the window";
    return false;
  }
  // The second key is to come before the second picture fades in, so it follows a fixed short
  // pause and not a wait for something on the screen.
  std::this_thread::sleep_for(300ms);
  xdotool("key space");
  // The fade-in lights a few entries per tick for about 0.4 s; its sky lights last.
  std::this_thread::sleep_for(1500ms);
  if (!w.waitFor(lit, "the second opening picture")) return false;
  return xdotool("key space") == 0;
}

// The text screen is scaled to fill the window smoothly, so the logo's edges show darker shades
// of its colour; any other colour is another screen.
bool showsTitle(const Capture& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  int all = image.width * image.height;
  int logo = count(image, 0, 0, image.width - 1, image.height - 1, textColour(9));
  bool onlyLogoShades = std::all_of(image.pixels.begin(), image.pixels.end(), [](Rgb p) {
    // Black passes, as does a darker shade such as (42, 42, 128), where 3 * 42 is 126 and the
    // difference 2; white fails. The 3 allows for rounding in the scaling.
    return p.r == p.g && std::abs(p.b - 3 * p.r) <= 3;
  });
  // On a 640 x 480 capture more than 3072 pixels must have the logo's full colour, so a black
  // screen, which has only allowed shades, is not taken for the title.
  return logo > all / 100 && onlyLogoShades;
}

bool reachTitle(ProgramWindow& w) {
  return passOpeningPictures(w) && w.waitFor(showsTitle, "the title");
}

bool reachMainMenu(ProgramWindow& w) {
  return reachTitle(w) && menuFromTitle(w);
}

bool menuFromTitle(ProgramWindow& w) {
  // After reachTitle this passes again at once if the title still shows; it is needed when the
  // title was reached another way.
  if (!w.waitFor(showsTitle, "the title")) return false;
  if (w.type("key t") != 0) {
    ADD_FAILURE() << "xdotool is needed to type into the window";
    return false;
  }
  return w.waitFor([](const Capture& c) { return shows(c, textColour(3)); }, "the menu");
}

bool isGameScreen(const Capture& c) {
  return c.width == 640 && c.at(2, 2) == textColour(12) && c.at(10, 10) == textColour(8) &&
         pieceWhite(c, 1, 1) > 0;
}

}  // namespace riverlink::e2e
