// The real host in a real window on a virtual X server: what each screen mode looks like from
// outside the program, keys typed on the X keyboard, F12's screenshot and closing the window.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "device/error_stop.h"
#include "device/pc.h"
#include "host/sdl/sdl_host.h"
#include "support/headless_pc.h"
#include "x_screen.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using device::Ending;
using device::Rgb6;
using device::ScreenMode;
using e2e::Capture;
using e2e::Rgb;

constexpr int kPresentAttempts = 100;  // rounds of 20 ms for a frame to reach the X server

// What a 6-bit DAC colour looks like on an 8-bit screen, worked out apart from the host's own code.
Rgb shown(Rgb6 c) {
  auto eight = [](int six) { return static_cast<int>(std::lround(six * 255.0 / 63.0)); };
  return {eight(c.r), eight(c.g), eight(c.b)};
}
Rgb textColour(int index) {
  return shown(device::kDefaultPalette16[index]);
}

struct Probe {
  int x, y;
  Rgb expected;
};

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

bool allMatch(const Capture& capture, const std::vector<Probe>& probes, int tolerance) {
  if (capture.width != 640 || capture.height != 480) return false;
  for (const auto& p : probes) {
    if (!near(capture.at(p.x, p.y), p.expected, tolerance)) return false;
  }
  return true;
}

// A real window at scale 1 on the virtual screen, and a PC drawing into it.
struct Window {
  testing::TempFolder dir;
  sdl::SdlHost host{{1, false, true, dir.path()}};
  device::Pc pc{host, {dir.path(), dir.path()}};
  e2e::XScreen x;

  // Lets the host present until the window shows every probe, then checks them one by one.
  void expectShown(const std::vector<Probe>& probes, int tolerance, const std::string& what) {
    Capture capture;
    for (int i = 0; i < kPresentAttempts; ++i) {
      host.waitUntil(host.now() + 20ms);
      if (auto window = x.findWindow("Riverlink")) capture = x.capture(*window);
      if (allMatch(capture, probes, tolerance)) break;
    }
    ASSERT_EQ(capture.width, 640) << what;
    ASSERT_EQ(capture.height, 480) << what;
    for (const auto& p : probes) {
      Rgb got = capture.at(p.x, p.y);
      EXPECT_TRUE(near(got, p.expected, tolerance))
          << what << " at (" << p.x << ", " << p.y << "): got " << got.r << "," << got.g << ","
          << got.b << ", want " << p.expected.r << "," << p.expected.g << "," << p.expected.b;
    }
  }
};

TEST(SdlWindowTest, ShowsEveryScreenMode) {
  Window w;
  auto& screen = w.pc.screen;

  // Text mode, 640 x 400 stretched to 640 x 480: a block of full-block glyphs, a block of blank
  // cells showing their background, and upper-half blocks whose halves must not swap.
  screen.setScreenMode(ScreenMode::text80x25);
  auto fill = [&](int firstRow, int lastRow, int column, char glyph, int fg, int bg) {
    screen.setTextColour(fg, bg);
    for (int row = firstRow; row <= lastRow; ++row) {
      screen.setTextPosition(row, column);
      screen.printText(std::string(16, glyph), Ending::none);
    }
  };
  fill(3, 8, 5, '\xDB', 14, 1);
  fill(3, 8, 30, ' ', 7, 4);
  fill(12, 12, 5, '\xDF', 15, 2);
  w.expectShown({{96, 96, textColour(14)},
                 {296, 96, textColour(4)},
                 {96, 216, textColour(15)},  // row 12, top half: foreground
                 {96, 226, textColour(2)},   // row 12, bottom half: background
                 {400, 300, textColour(0)}},
                3, "text mode");

  // 640 x 480: pixel-exact, boxes checked right at their edges.
  screen.setScreenMode(ScreenMode::colour640x480);
  screen.fillBox(100, 100, 299, 199, 4);
  screen.fillBox(300, 100, 499, 199, 2);
  screen.fillBox(100, 250, 299, 349, 14);
  screen.fillBox(600, 440, 639, 479, 15);
  auto palette = [&](int index) { return shown(screen.palette()[index]); };
  std::vector<Probe> boxes = {
      {100, 100, palette(4)}, {99, 100, palette(0)},   {100, 99, palette(0)},
      {299, 199, palette(4)}, {300, 199, palette(2)},  {499, 100, palette(2)},
      {500, 100, palette(0)}, {100, 250, palette(14)}, {299, 349, palette(14)},
      {100, 350, palette(0)}, {639, 479, palette(15)}, {599, 479, palette(0)},
      {0, 0, palette(0)}};
  w.expectShown(boxes, 0, "640 x 480");

  // A palette change recolours what is already drawn.
  screen.setPaletteEntry(4, device::colourValue({10, 20, 30}));
  for (auto& probe : boxes) {
    if (probe.expected == textColour(4)) probe.expected = shown({10, 20, 30});
  }
  w.expectShown(boxes, 0, "640 x 480 after a palette change");

  // 320 x 200 stretched to 640 x 480: four quadrants and a one-pixel line, which stays two
  // exact pixels wide since the width doubles exactly.
  screen.setScreenMode(ScreenMode::colour320x200);
  const std::vector<std::pair<int, Rgb6>> entries = {{200, {63, 0, 0}},
                                                     {201, {0, 63, 0}},
                                                     {202, {0, 0, 63}},
                                                     {203, {63, 63, 0}},
                                                     {204, {63, 63, 63}}};
  for (auto [index, colour] : entries) screen.setPaletteEntry(index, device::colourValue(colour));
  std::vector<std::uint8_t> frame(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      frame[y * 320 + x] =
          static_cast<std::uint8_t>(x == 100 ? 204 : 200 + (x >= 160) + 2 * (y >= 100));
    }
  }
  screen.copyToFrameBuffer(frame);
  w.expectShown({{160, 120, shown({63, 0, 0})},
                 {480, 120, shown({0, 63, 0})},
                 {160, 360, shown({0, 0, 63})},
                 {480, 360, shown({63, 63, 0})},
                 {200, 60, shown({63, 63, 63})},
                 {201, 60, shown({63, 63, 63})},
                 {199, 60, shown({63, 0, 0})},
                 {202, 60, shown({63, 0, 0})}},
                3, "320 x 200");
}

struct PngSize {
  int width = 0, height = 0;
  Rgb first;  // the top left pixel
};

PngSize readPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
  return {static_cast<int>(image.width),
          static_cast<int>(image.height),
          {bytes[0], bytes[1], bytes[2]}};
}

std::vector<std::filesystem::path> pngFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  return files;
}

TEST(SdlWindowTest, TypedKeysReachTheProgramF12SavesAndClosingEnds) {
  Window w;
  auto& screen = w.pc.screen;
  screen.setScreenMode(ScreenMode::text80x25);
  screen.setTextColour(12, 0);
  screen.printText("\xDB", Ending::none);
  w.expectShown({{0, 0, textColour(12)}}, 3, "text mode");
  auto window = w.x.findWindow("Riverlink");
  ASSERT_TRUE(window);
  w.x.focus(*window);

  ASSERT_EQ(std::system("xdotool key --delay 20 a Up F1 F12 Return BackSpace Escape e"), 0)
      << "xdotool is needed to type into the window";
  const std::vector<std::string> expected = {
      "a", std::string("\0H", 2), std::string("\0;", 2), "\r", "\b", "\x1b", "e"};
  std::vector<std::string> keys;
  for (int i = 0; i < kPresentAttempts && keys.size() < expected.size(); ++i) {
    w.host.waitUntil(w.host.now() + 20ms);
    for (auto key = w.pc.keyboard.readKey(); !key.empty(); key = w.pc.keyboard.readKey()) {
      keys.push_back(key);
    }
  }
  EXPECT_EQ(keys, expected);  // F12 is the window's, not the program's

  auto shots = pngFiles(w.dir.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].filename().string().rfind("riverlink-", 0), 0u) << shots[0];
  auto png = readPng(shots[0]);
  EXPECT_EQ(png.width, 640);  // the text mode's own resolution, not the window's
  EXPECT_EQ(png.height, 400);
  EXPECT_EQ(png.first, textColour(12));

  w.x.requestClose(*window);
  auto waitForClose = [&] {
    for (int i = 0; i < kPresentAttempts; ++i) w.host.waitUntil(w.host.now() + 20ms);
  };
  EXPECT_THROW(waitForClose(), device::WindowClosed);
  EXPECT_THROW(w.host.waitUntil(std::nullopt), device::WindowClosed);  // and stays closed
}

}  // namespace
}  // namespace riverlink
