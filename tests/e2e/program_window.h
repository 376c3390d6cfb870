// The real program's window as a test sees it from outside: found on the X server, its pixels
// waited for, typed into and dragged on with xdotool, and the way from start past the opening
// pictures to the main menu.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "colours.h"
#include "x_screen.h"

namespace riverlink::e2e {

// The pixels of the square from (x1, y1) to (x2, y2) that show this colour.
int count(const Capture& image, int x1, int y1, int x2, int y2, Rgb colour);
bool shows(const Capture& image, Rgb colour);
bool allBlack(const Capture& image);

inline constexpr Rgb kWhite{255, 255, 255};

// White pixels in the 40 x 40 picture of point (c, r) of the board: the square around pixel
// (40c + 5, 40r + 5). A point with a piece of the standard set shows some; an empty one none.
int pieceWhite(const Capture& image, int column, int row);

class ProgramWindow {
 public:
  // `other` is a window of the same title that belongs to another program, passed over.
  explicit ProgramWindow(Window other = 0) : other_(other) {}

  // Polls the window until `seen` holds, for at most `limit`; a test failure names `what`.
  bool waitFor(const std::function<bool(const Capture&)>& seen, const std::string& what,
               std::chrono::milliseconds limit = std::chrono::seconds(20));
  Capture capture() { return x_.capture(window_); }
  // Gives the window the keyboard, with the mouse at its centre.
  void focus() { x_.focus(window_); }
  // Gives the window the keyboard, then runs xdotool with these arguments; its exit status.
  int type(const std::string& xdotoolArguments);
  // Presses on point (c1, r1) of the board and lets go on (c2, r2), moving in small steps.
  int drag(int c1, int r1, int c2, int r2);
  void moveTo(int x, int y) { x_.move(window_, x, y); }
  Window window() const { return window_; }
  // The program's window went with it: the next wait looks for the window of its next run.
  void forget() { window_ = 0; }
  std::string id() const { return std::to_string(window_); }

 private:
  XScreen x_;
  Window window_ = 0, other_;
};

// From the start to the title: a key at the first picture, a key before the second fades in and
// one once it has.
bool passOpeningPictures(ProgramWindow& w);
// The title: the logo in light blue on black and nothing else.
bool showsTitle(const Capture& image);
// From the program's start, past the opening pictures, to its title.
bool reachTitle(ProgramWindow& w);
// From the program's start, past the opening pictures and the title, to its main menu.
bool reachMainMenu(ProgramWindow& w);
// From the title (which F9 in a game also brings) to the main menu.
bool menuFromTitle(ProgramWindow& w);
// The game screen with the standard pieces, after "1" at the piece-set panel.
bool isGameScreen(const Capture& c);

}  // namespace riverlink::e2e
