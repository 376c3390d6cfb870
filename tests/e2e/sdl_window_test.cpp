// The real host in a real window on a virtual X server: what each screen mode looks like from
// outside the program, keys typed on the X keyboard, F12's screenshot and closing the window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "device/error_stop.h"
#include "screenshot_files.h"
#include "test_window.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using device::Ending;
using device::Rgb6;
using device::ScreenMode;
using e2e::kPresentAttempts;
using e2e::Rgb;
using e2e::shown;
using e2e::textColour;
using e2e::xdotool;

TEST(SdlWindowTest, ShowsEveryScreenMode) {
  e2e::TestWindow w;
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
  std::vector<e2e::Probe> boxes = {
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

// Keys as the desktop types them: what the program receives, and what it never sees.
TEST(SdlWindowTest, TypedKeysReachTheProgramF12SavesAndClosingEnds) {
  e2e::TestWindow w;
  auto& screen = w.pc.screen;
  screen.setScreenMode(ScreenMode::text80x25);
  screen.setTextColour(12, 0);
  screen.printText("\xDB", Ending::none);
  w.expectShown({{0, 0, textColour(12)}}, 3, "text mode");
  auto window = w.window();
  w.x.focus(window);

  std::vector<std::string> keys;
  auto readWaiting = [&] {
    for (auto key = w.pc.keyboard.readKey(); !key.empty(); key = w.pc.keyboard.readKey()) {
      keys.push_back(key);
    }
  };
  ASSERT_EQ(xdotool("key --delay 20 a Up F1 F12 Return ctrl+Up BackSpace KP_Home KP_Enter Escape "
                    "alt+Return alt+Return e"),
            0)
      << "xdotool is needed to type into the window";
  const std::vector<std::string> expected = {"a",
                                             std::string("\0H", 2),
                                             std::string("\0;", 2),
                                             "\r",
                                             "\b",
                                             std::string("\0G", 2),
                                             "\r",
                                             "\x1b",
                                             "e"};
  w.runUntil([&] {
    readWaiting();
    return keys.size() >= expected.size();
  });
  w.run(100ms);
  readWaiting();
  EXPECT_EQ(keys, expected);  // F12, Ctrl+Up and Alt+Enter are not the program's

  // The keyboard holds 15 keys; what is typed while it is full is lost, as on the PC.
  ASSERT_EQ(xdotool("key --delay 20 a b c d e f g h i j k l m n o p q"), 0);
  w.run(500ms);
  keys.clear();
  readWaiting();
  std::vector<std::string> fifteen;
  for (char c = 'a'; c <= 'o'; ++c) fifteen.emplace_back(1, c);
  EXPECT_EQ(keys, fifteen);

  auto shots = e2e::pngFiles(w.dir.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].filename().string().rfind("riverlink-", 0), 0u) << shots[0];
  auto png = e2e::readPng(shots[0]);
  ASSERT_EQ(png.width, 640);  // the text mode's own resolution, not the window's
  ASSERT_EQ(png.height, 400);
  EXPECT_EQ(png.at(0, 0), textColour(12));

  w.x.requestClose(window);
  auto waitForClose = [&] {
    for (int i = 0; i < kPresentAttempts; ++i) w.host.waitUntil(w.host.now() + 20ms);
  };
  EXPECT_THROW(waitForClose(), device::WindowClosed);
  EXPECT_THROW(w.host.waitUntil(std::nullopt), device::WindowClosed);  // and stays closed
}

}  // namespace
}  // namespace riverlink
