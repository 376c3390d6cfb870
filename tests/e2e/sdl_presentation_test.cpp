// How frames reach the window: the window surface through a resize of the window, and an SDL
// renderer when the user names one; the same pixels either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_window.h"

namespace riverlink {
namespace {

using device::ScreenMode;
using e2e::Capture;
using e2e::Rgb;

// A 640 x 480 screen with two boxes whose edges are checked.
void drawBoxes(device::Screen& screen) {
  screen.setScreenMode(ScreenMode::colour640x480);
  screen.fillBox(100, 100, 299, 199, 4);
  screen.fillBox(600, 440, 639, 479, 15);
}

std::vector<e2e::Probe> boxesAt(const device::Screen& screen, int left, int top, int scale) {
  auto colour = [&](int index) { return e2e::shown(screen.palette()[index]); };
  auto at = [&](int x, int y, int index) {
    return e2e::Probe{left + x * scale, top + y * scale, colour(index)};
  };
  return {at(100, 100, 4),
          at(99, 100, 0),
          {left + 300 * scale - 1, top + 200 * scale - 1, colour(4)},
          at(300, 199, 0),
          {left + 640 * scale - 1, top + 480 * scale - 1, colour(15)},
          at(599, 479, 0)};
}

// The window as the X server shows it once it is `width` x `height` and shows every probe.
Capture shownAt(e2e::TestWindow& w, int width, int height, const std::vector<e2e::Probe>& probes) {
  Capture capture;
  w.runUntil([&] {
    capture = w.x.capture(w.window());
    if (capture.width != width || capture.height != height) return false;
    for (const auto& p : probes) {
      if (capture.at(p.x, p.y) != p.expected) return false;
    }
    return true;
  });
  return capture;
}

void expectProbes(const Capture& capture, const std::vector<e2e::Probe>& probes,
                  const std::string& what) {
  for (const auto& p : probes) {
    Rgb got = capture.at(p.x, p.y);
    EXPECT_EQ(got, p.expected) << what << " at (" << p.x << ", " << p.y << "): got " << got.r << ","
                               << got.g << "," << got.b;
  }
}

// The window surface is made again at the new size: the screen at the largest whole scale
// that fits, centred, with black bars.
TEST(SdlPresentationTest, AResizedWindowShowsTheScreenAgainAtItsNewSize) {
  e2e::TestWindow w;
  drawBoxes(w.pc.screen);
  w.expectShown(boxesAt(w.pc.screen, 0, 0, 1), 0, "before the resize");
  const std::string window = std::to_string(w.window());
  ASSERT_EQ(e2e::xdotool("windowmove " + window + " 0 0"), 0);  // room to grow on the screen

  struct Case {
    int width, height, left, top, scale;
  };
  const Case cases[] = {{1400, 1000, 60, 20, 2}, {800, 500, 80, 10, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(e2e::xdotool("windowsize " + window + " " + std::to_string(c.width) + " " +
                           std::to_string(c.height)),
              0);
    auto probes = boxesAt(w.pc.screen, c.left, c.top, c.scale);
    const Rgb black{0, 0, 0};
    probes.push_back({c.left - 1, c.top + 100, black});
    probes.push_back({c.width - 1, c.height - 1, black});
    const auto what = std::to_string(c.width) + " x " + std::to_string(c.height);
    Capture capture = shownAt(w, c.width, c.height, probes);
    ASSERT_EQ(capture.width, c.width) << what;
    ASSERT_EQ(capture.height, c.height) << what;
    expectProbes(capture, probes, what);
  }
}

TEST(SdlPresentationTest, ARendererNamedInSdlRenderDriverShowsTheSameFrame) {
  setenv("SDL_RENDER_DRIVER", "software", 1);
  e2e::TestWindow w(2);
  unsetenv("SDL_RENDER_DRIVER");
  drawBoxes(w.pc.screen);
  w.expectShown(boxesAt(w.pc.screen, 0, 0, 2), 0, "through the software renderer");
  w.pc.screen.setPaletteEntry(4, device::colourValue({10, 20, 30}));
  w.expectShown({{200, 200, e2e::shown({10, 20, 30})}}, 0, "after a palette change");
}

}  // namespace
}  // namespace riverlink
