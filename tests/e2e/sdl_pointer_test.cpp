// The mouse of the virtual X server moved and pressed from outside with xdotool, as the program
// receives it; the pointer the window draws over the 640 x 480 mode; the system moving the mouse.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "board/pointer_shapes.h"
#include "test_window.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using device::ScreenMode;
using e2e::xdotool;
using Position = std::pair<int, int>;

constexpr int kScale = 2;

std::string moveInWindow(Window window, int x, int y) {
  return "mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
         std::to_string(y);
}

// A 640 x 480 screen in one colour, shown at twice the size, with the mouse in the window.
struct MouseOverWindow {
  MouseOverWindow() {
    w.pc.screen.setScreenMode(ScreenMode::colour640x480);
    w.pc.screen.fillBox(0, 0, 639, 479, kBackground);
    w.expectShown({{0, 0, background()}, {1279, 959, background()}}, 0, "the background");
    window = w.window();
    w.x.focus(window);  // and the mouse to the window's centre
  }
  e2e::Rgb background() { return e2e::shown(w.pc.screen.palette()[kBackground]); }
  Position pointerWhenSettled(Position expected) {
    w.runUntil([&] { return w.pc.pointer.pointerRead() == expected; });
    return w.pc.pointer.pointerRead();
  }
  // Out of the window, up and left of it: the desktop's mouse is no longer ours.
  void leaveWindow() {
    ASSERT_EQ(xdotool("mousemove 5 5"), 0);
    w.run(100ms);
    auto [x, y] = w.x.mouseIn(window);
    ASSERT_LT(x, 0);
    ASSERT_LT(y, 0);
  }

  static constexpr int kBackground = 4;
  e2e::TestWindow w{kScale};
  Window window = 0;
};

TEST(SdlPointerTest, TheMouseMovesThePointerInScreenPixelsWithinItsRange) {
  MouseOverWindow p;
  auto& pointer = p.w.pc.pointer;
  EXPECT_EQ(p.pointerWhenSettled({320, 240}), (Position{320, 240}));  // the window's centre
  pointer.pointerRange(100, 50, 500, 400);
  struct Case {
    int windowX, windowY;
    Position pointer;
  };
  const Case cases[] = {
      {601, 401, {300, 200}},  {2 * 123 + 1, 2 * 77, {123, 77}}, {20, 20, {100, 50}},
      {1279, 959, {500, 400}}, {2 * 444, 5, {444, 50}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(xdotool(moveInWindow(p.window, c.windowX, c.windowY)), 0);
    EXPECT_EQ(p.pointerWhenSettled(c.pointer), c.pointer) << c.windowX << ", " << c.windowY;
  }

  // Leaving the window holds the pointer at the edge nearest to where the mouse went out; the
  // mouse out there moves it no more.
  p.leaveWindow();
  EXPECT_EQ(p.pointerWhenSettled({100, 50}), (Position{100, 50}));
  ASSERT_EQ(xdotool("mousemove 5 600"), 0);
  p.w.run(100ms);
  EXPECT_EQ(pointer.pointerRead(), (Position{100, 50}));

  ASSERT_EQ(xdotool(moveInWindow(p.window, 400, 400)), 0);
  EXPECT_EQ(p.pointerWhenSettled({200, 200}), (Position{200, 200}));
  const std::pair<std::string, Position> presses[] = {
      {"mousedown 1", {-1, 0}},
      {"mousedown 3", {-1, -1}},
      {"mouseup 1", {0, -1}},
      {"mouseup 3", {0, 0}},
  };
  for (const auto& press : presses) {
    ASSERT_EQ(xdotool(press.first), 0);
    p.w.runUntil([&] { return pointer.pointerButtons() == press.second; });
    EXPECT_EQ(pointer.pointerButtons(), press.second) << press.first;
  }
}

// The arrow at (200, 150): its 0/1 pixels are white, 0/0 black, 1/0 show the screen; each
// screen pixel is 2 x 2 window pixels.
TEST(SdlPointerTest, TheWindowShowsThePointerTheStoredFrameDoesNot) {
  MouseOverWindow p;
  auto& pointer = p.w.pc.pointer;
  p.leaveWindow();  // so that the mouse cannot move the pointer while it is looked at
  pointer.pointerSetShape(board::kArrowHotX, board::kArrowHotY, board::kArrowPointerShape);
  pointer.pointerMove(200, 150);
  const e2e::Rgb white{255, 255, 255}, black{0, 0, 0}, background = p.background();
  auto arrowAt = [&](int x, int y) {
    auto at = [&](int column, int row, e2e::Rgb colour) {
      return e2e::Probe{kScale * (x + column) + 1, kScale * (y + row), colour};
    };
    return std::vector<e2e::Probe>{
        at(1, 0, white),      at(0, 1, white),      at(1, 1, black),       at(2, 1, black),
        at(0, 0, background), at(4, 1, background), at(16, 0, background), at(1, 16, background)};
  };
  p.w.run(100ms);
  p.w.expectShown({{2 * 201, 2 * 150, background}}, 0, "a hidden pointer");

  pointer.pointerShow();  // the stored screen does not change, the window must all the same
  p.w.expectShown(arrowAt(200, 150), 0, "the pointer shown");
  EXPECT_EQ(p.w.pc.screen.readPixel(201, 150), p.kBackground);
  EXPECT_EQ(p.w.pc.screen.readPixel(201, 151), p.kBackground);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "one pointer is enough";

  ASSERT_EQ(xdotool(moveInWindow(p.window, 2 * 300, 2 * 250)), 0);
  auto moved = arrowAt(300, 250);
  moved.push_back({2 * 201, 2 * 150, background});
  p.w.expectShown(moved, 0, "the pointer moved by the mouse");

  pointer.pointerHide();
  p.w.expectShown({{2 * 301, 2 * 250, background}}, 0, "the pointer hidden");

  p.w.pc.screen.setScreenMode(ScreenMode::text80x25);
  p.w.run(100ms);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "no pointer drawn in the text mode";
}

// The system's pointerMove takes the desktop's mouse along, but only while the user is in the
// window: a mouse elsewhere on the desktop is not the system's to move.
TEST(SdlPointerTest, PointerMoveMovesTheMouseOnlyWhileItIsInTheWindow) {
  MouseOverWindow p;
  auto& pointer = p.w.pc.pointer;
  ASSERT_EQ(p.pointerWhenSettled({320, 240}), (Position{320, 240}));
  pointer.pointerMove(100, 200);
  p.w.run(200ms);
  EXPECT_EQ(p.w.x.mouseIn(p.window), (Position{2 * 100 + 1, 2 * 200 + 1}));  // the pixel's centre
  EXPECT_EQ(pointer.pointerRead(), (Position{100, 200}));  // the warp does not move it again

  p.leaveWindow();
  const Position outside = p.w.x.mouseIn(p.window);
  pointer.pointerMove(300, 300);
  p.w.run(200ms);
  EXPECT_EQ(p.w.x.mouseIn(p.window), outside);
  EXPECT_EQ(pointer.pointerRead(), (Position{300, 300}));
}

}  // namespace
}  // namespace riverlink
