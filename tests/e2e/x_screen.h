// The X server as a test sees it from outside the program: find a window by its title, read back
// the pixels it shows, give it the keyboard focus and ask it to close, as a window manager would.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace riverlink::e2e {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Capture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class XScreen {
 public:
  XScreen();  // the display named by DISPLAY; throws std::runtime_error without one

  // A viewable window with this title, if there is one; `except` is passed over (a window of
  // the same title that belongs to another program).
  std::optional<Window> findWindow(const std::string& title, Window except = 0);
  // The viewable window with this title that the program with this process id opened.
  std::optional<Window> findWindowOf(pid_t pid, const std::string& title);
  Capture capture(Window window);
  // The part of the window from (left, top), `width` by `height` pixels, which must lie inside it.
  Capture capture(Window window, int left, int top, int width, int height);
  void focus(Window window);
  // Puts the window at (x, y) on the screen, so two windows side by side do not cover each other.
  void move(Window window, int x, int y);
  // Where the X server's mouse is, in the window's coordinates.
  std::pair<int, int> mouseIn(Window window);
  void requestClose(Window window);

 private:
  struct Closer {
    void operator()(Display* display) const { XCloseDisplay(display); }
  };
  std::unique_ptr<Display, Closer> display_;
};

}  // namespace riverlink::e2e
