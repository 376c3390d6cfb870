// GoogleTest before Xlib, whose macro None would break it.
#include <gtest/gtest.h>

#include "test_window.h"

namespace riverlink::e2e {

namespace {

// The size is compared first, so no probe is read from a capture that has other dimensions.
bool allMatch(const Capture& capture, int width, int height, const std::vector<Probe>& probes,
              int tolerance) {
  if (capture.width != width || capture.height != height) return false;
  for (const auto& p : probes) {
    if (!near(capture.at(p.x, p.y), p.expected, tolerance)) return false;
  }
  return true;
}

}  // namespace

TestWindow::TestWindow(int windowScale)
    : scale(windowScale),
      host({windowScale, false, true, dir.path()}),
      pc(host, {dir.path(), dir.path()}) {}

void TestWindow::run(std::chrono::milliseconds time) {
  // The deadline is on the host's own clock, and an early return from waitUntil only starts
  // another round.
  const auto end = host.now() + time;
  while (host.now() < end) host.waitUntil(end);
}

Window TestWindow::window() {
  std::optional<Window> found;
  // runUntil asks once more after its last round, so found holds the answer of the latest search.
  runUntil([&] { return (found = x.findWindow("Riverlink")).has_value(); });
  if (!found) throw std::runtime_error("the window never showed");
  return *found;
}

void TestWindow::expectShown(const std::vector<Probe>& probes, int tolerance,
                             const std::string& what) {
  // Scale 2 wants a capture of 1280 x 960. The probes are taken as they are, since they already
  // count window pixels.
  const int width = 640 * scale, height = 480 * scale;
  Capture capture;
  runUntil([&] {
    if (auto shownWindow = x.findWindow("Riverlink")) capture = x.capture(*shownWindow);
    // The result of the wait is dropped: the checks below go over the last capture again and name
    // the probes that differ.
    return allMatch(capture, width, height, probes, tolerance);
  });
  ASSERT_EQ(capture.width, width) << what;
  ASSERT_EQ(capture.height, height) << what;
  for (const auto& p : probes) {
    Rgb got = capture.at(p.x, p.y);
    EXPECT_TRUE(near(got, p.expected, tolerance))
        << what << " at (" << p.x << ", " << p.y << "): got " << got.r << "," << got.g << ","
        << got.b << ", want " << p.expected.r << "," << p.expected.g << "," << p.expected.b;
  }
}

}  // namespace riverlink::e2e
