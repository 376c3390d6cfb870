// What a test sees on the emulated screen's pictures: which screen is up, and whether a text row
// shows a colour. Text screens are 640 x 400 pictures of 8 x 16 cells; the game screen is
// 640 x 480 with the same cells. Rows and columns count from 1.
#pragma once

#include <string>
#include <vector>

#include "x_screen.h"

namespace riverlink::e2e {

bool textMode(const Capture& c);

// Some pixel of text row `row`, columns `fromColumn` to `toColumn`, shows text colour `colour`.
bool rowShows(const Capture& c, int row, int colour, int fromColumn = 1, int toColumn = 80);

// The printable characters a text row shows from `column` on, read off the glyphs of the font on
// a black background; '?' for a cell that is no such glyph.
std::string textAt(const Capture& c, int row, int column, std::size_t length);

// The pixels of one text row.
std::vector<Rgb> rowPixels(const Capture& c, int row);

// The blue-on-cyan block of the menu's items, around "  MAIN MENU  " on row 5.
bool isMenu(const Capture& c);

// The logo rises to rows 15 to 24, in light blue.
bool isTitle(const Capture& c);

// The green panel of the piece-set choice, over columns 8 to 58 of rows 10 to 18.
bool isPieceChoice(const Capture& c);

bool onGameScreen(const Capture& c);

// The connection indicator is on row 27 from column 70; only "OFFLINE" reaches column 76.
bool showsOffline(const Capture& c);
bool showsOnline(const Capture& c);

}  // namespace riverlink::e2e
