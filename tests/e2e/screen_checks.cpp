/*
 * Tells from a capture's pixels which screen is up and what its rows show. The picture's size is
 * tested before pixels are read, so a capture in another mode gives false or an empty result. Rows
 * and columns, counted from 1, become pixels by (row - 1) * 16 and (column - 1) * 8. The title is
 * told only once the menu is ruled out, and the connection checks first need the game screen.
 */
#include "screen_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "colours.h"
#include "device/font.h"

namespace riverlink::e2e {

bool textMode(const Capture& c) {
  return c.width == 640 && c.height == 400;
}

bool rowShows(const Capture& c, int row, int colour, int fromColumn, int toColumn) {
  if (c.width != 640 || c.height < row * 16) return false;
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = (fromColumn - 1) * 8; x < toColumn * 8; ++x) {
      if (c.at(x, y) == textColour(colour)) return true;
    }
  }
  return false;
}

std::string textAt(const Capture& c, int row, int column, std::size_t length) {
  std::string text;
  if (c.width != 640 || c.height < row * 16) return text;
  for (int cell = column; cell < column + static_cast<int>(length) && cell <= 80; ++cell) {
    std::array<std::uint8_t, 16> lit{};
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (c.at((cell - 1) * 8 + x, (row - 1) * 16 + y) != Rgb{}) {
          // The leftmost pixel is the high bit: x = 0 sets 0x80, x = 7 sets 0x01.
          lit[y] = static_cast<std::uint8_t>(lit[y] | (0x80 >> x));
        }
      }
    }
    char found = '?';
    for (int byte = 32; byte < 127; ++byte) {
      auto glyph = device::glyph8x16(static_cast<std::uint8_t>(byte));
      if (std::equal(glyph.begin(), glyph.end(), lit.begin())) {
        found = static_cast<char>(byte);
        break;
      }
    }
    text += found;
  }
  return text;
}

std::vector<Rgb> rowPixels(const Capture& c, int row) {
  if (c.width != 640 || c.height < row * 16) return {};
  auto from = c.pixels.begin() + (row - 1) * 16 * 640;
  return {from, from + 16 * 640};
}

bool isMenu(const Capture& c) {
  return textMode(c) && c.at(2, 4 * 16 + 2) == textColour(3);
}

bool isTitle(const Capture& c) {
  return textMode(c) && !isMenu(c) && rowShows(c, 15, 9) && rowShows(c, 24, 9);
}

bool isPieceChoice(const Capture& c) {
  return textMode(c) && c.at(7 * 8 + 2, 10 * 16 + 2) == textColour(2);
}

bool onGameScreen(const Capture& c) {
  return c.width == 640 && c.height == 480 && c.at(2, 2) == textColour(12);
}

bool showsOffline(const Capture& c) {
  return onGameScreen(c) && rowShows(c, 27, 14, 76, 76);
}

bool showsOnline(const Capture& c) {
  // OFFLINE colours columns 70 to 75 too, so column 76 must be without the colour.
  return onGameScreen(c) && rowShows(c, 27, 14, 70, 75) && !rowShows(c, 27, 14, 76, 76);
}

}  // namespace riverlink::e2e
