/*
 * Turns a text drawing into a piece picture, one character per pixel, and checks each against the
 * shared disc outline as it goes. The first fault ends the reading with an exception, so a picture
 * is returned only when complete.
 */
#include "make_pieces_pixel_map.h"

#include <fstream>
#include <stdexcept>

namespace riverlink::tools {
namespace {

// Column 0 stands for the whole line and is left out of the message.
std::runtime_error fault(const std::string& source, int line, int column, const std::string& what) {
  std::string where = source + ":" + std::to_string(line);
  if (column > 0) where += ":" + std::to_string(column);
  return std::runtime_error(where + ": " + what);
}

}  // namespace

PiecePicture readPixelMap(std::istream& in, const std::string& source, std::uint8_t sideColour) {
  PiecePicture picture{};
  std::string text;
  int y = 0;
  // The row count is tested before reading, so a 41st line is left for the check after the last
  // row.
  for (; y < kPieceSize && std::getline(in, text); ++y) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() != kPieceSize) {
      throw fault(source, y + 1, 0, "a row needs " + std::to_string(kPieceSize) + " characters");
    }
    for (int x = 0; x < kPieceSize; ++x) {
      char c = text[x];
      std::uint8_t colour;
      if (c == '.') {
        colour = kPlayArea;
      } else if (c == ' ') {
        colour = kDiscWhite;
      } else if (c == '#') {
        colour = sideColour;
      } else {
        throw fault(source, y + 1, x + 1, std::string("unknown character '") + c + "'");
      }
      // Equal answers mean a fault: '.' must fall outside the disc and the other characters
      // inside. The corner (0, 0) is outside, so it must be '.'.
      if ((c == '.') == insideDisc(x, y)) {
        throw fault(source, y + 1, x + 1,
                    c == '.' ? "'.' inside the disc" : "drawing outside the disc");
      }
      picture[y * kPieceSize + x] = colour;
    }
  }
  if (y < kPieceSize) {
    throw fault(source, y + 1, 0, "a piece needs " + std::to_string(kPieceSize) + " rows");
  }
  while (std::getline(in, text)) {
    ++y;
    if (!text.empty() && text != "\r") throw fault(source, y, 0, "text after the last row");
  }
  return picture;
}

PiecePicture readPixelMapFile(const std::filesystem::path& file, std::uint8_t sideColour) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file.string() + ": cannot be read");
  return readPixelMap(in, file.string(), sideColour);
}

}  // namespace riverlink::tools
