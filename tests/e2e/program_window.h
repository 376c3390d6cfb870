// The window of a started riverlink as the X server shows it, and the way from the program's
// start to its title, kept in one place for every test that starts the real program.
#pragma once

#include <functional>
#include <string>

#include "x_screen.h"

namespace riverlink::e2e {

struct ProgramWindow {
  XScreen x;
  Window window = 0;

  // Polls the window's pixels until `seen` holds; a test failure naming `what` after 20 s.
  bool waitFor(const std::function<bool(const Capture&)>& seen, const std::string& what);
  std::string id() const { return std::to_string(window); }
};

// Every pixel of the square from (x1, y1) to (x2, y2) that shows this colour.
int countColour(const Capture& image, int x1, int y1, int x2, int y2, Rgb colour);

// Whether any pixel of the image shows this colour.
bool showsColour(const Capture& image, Rgb colour);

// Whether every pixel of the image is black.
bool allBlack(const Capture& image);

// The title: the logo in light blue on black and nothing else.
bool showsTitle(const Capture& image);

// From a freshly started program past its opening pictures, with the window focused for typing:
// a key at the first picture, a key before the second fades in and one once it has.
bool passOpeningPictures(ProgramWindow& w);

// From a freshly started program to its title, the opening pictures passed.
bool reachTitle(ProgramWindow& w);

}  // namespace riverlink::e2e
