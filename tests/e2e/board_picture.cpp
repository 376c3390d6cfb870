/*
 * Keeps the board a test expects as a grid of piece codes, and reads the board actually shown by
 * comparing 40 x 40 pixel squares of a capture. A PieceReader first learns its pictures from a
 * capture with full trays; its read() then yields Cells to compare with those a test updates
 * through move(). Matching is exact, so one differing pixel makes a picture unknown. grabPoint()
 * finds where a drag can take hold of a piece.
 */
#include "board_picture.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "colours.h"

namespace riverlink::e2e {

namespace {

constexpr int kPictureSize = 40;
constexpr int kPointerLeft = 45, kPointerTop = 45, kPointerRight = 544, kPointerBottom = 365;

// Side one's back rank, column 1, from the top; side two's mirrors it on column 10.
constexpr std::array<int, kRows> kBackRank = {1, 2, 3, 4, 5, 4, 3, 2, 1};

}  // namespace

Cells Cells::startingPosition() {
  Cells cells;
  for (int row = 1; row <= kRows; ++row) {
    cells.at(1, row) = kBackRank[row - 1];
    cells.at(10, row) = kBackRank[row - 1] + 10;
  }
  for (int row : {2, 8}) {
    cells.at(3, row) = 6;
    cells.at(8, row) = 16;
  }
  for (int row = 1; row <= kRows; row += 2) {
    cells.at(4, row) = 7;
    cells.at(7, row) = 17;
  }
  cells.refillTrays();
  return cells;
}

void Cells::move(int fromColumn, int fromRow, int toColumn, int toRow) {
  int piece = at(fromColumn, fromRow);
  if (piece > 0) {
    // Clearing the source before writing the target keeps a piece that is dropped on its own cell.
    // An empty source leaves the target as it was.
    at(fromColumn, fromRow) = 0;
    at(toColumn, toRow) = piece;
  }
  refillTrays();
}

void Cells::refillTrays() {
  for (int row = 1; row <= kRows; ++row) {
    at(11, row) = 0;
    at(12, row) = row <= 7 ? 10 + row : 0;
    at(13, row) = row <= 7 ? row : 0;
  }
}

std::vector<unsigned char> Cells::fileBytes() const {
  std::vector<unsigned char> bytes;
  for (int column = 1; column <= kColumns; ++column) {
    for (int row = 1; row <= kRows; ++row)
      bytes.push_back(static_cast<unsigned char>(at(column, row)));
  }
  return bytes;
}

std::string describe(const Cells& cells) {
  std::ostringstream text;
  text << "\n";
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      int code = cells.at(column, row);
      text << (column == 11 ? " |" : "") << (code < 10 ? "  " : " ") << code;
    }
    text << "\n";
  }
  return text.str();
}

bool sameBoard(const Capture& a, const Capture& b) {
  // The size check must come first: std::equal gets no end for b and would run past a smaller
  // capture.
  if (a.width != 640 || b.width != 640 || a.height != 480 || b.height != 480) return false;
  auto rows = static_cast<std::ptrdiff_t>(a.width) * (kBoardBottom + 1);
  return std::equal(a.pixels.begin(), a.pixels.begin() + rows, b.pixels.begin());
}

std::vector<Rgb> square(const Capture& screen, int column, int row) {
  std::vector<Rgb> pixels;
  pixels.reserve(kPictureSize * kPictureSize);
  // Cell 1, 1 starts at pixel 25, 25; cell 13, 9 covers x 505 to 544 and y 345 to 384.
  int left = 40 * column - 15, top = 40 * row - 15;
  for (int y = top; y < top + kPictureSize; ++y) {
    for (int x = left; x < left + kPictureSize; ++x) pixels.push_back(screen.at(x, y));
  }
  return pixels;
}

PieceReader::PieceReader(const Capture& trays) {
  for (int row = 1; row <= 7; ++row) {
    // The tray row gives the code, in the layout that refillTrays() writes: row 3 teaches codes 3
    // and 13.
    pictures_[row] = square(trays, 13, row);
    pictures_[10 + row] = square(trays, 12, row);
  }
}

Cells PieceReader::read(const Capture& screen) const {
  Cells cells;
  if (screen.width != 640 || screen.height != 480) return cells;
  for (int column = 1; column <= kColumns; ++column) {
    for (int row = 1; row <= kRows; ++row) {
      auto here = square(screen, column, row);
      for (const auto& [code, picture] : pictures_) {
        // A square that matches no picture stays 0, so a half-drawn piece reads as an empty cell.
        if (picture == here) cells.at(column, row) = code;
      }
    }
  }
  return cells;
}

Point grabPoint(const Capture& screen, int column, int row) {
  // The picture's first pixel column and row belong to the cell on the left and above.
  int left = std::max(40 * column - 14, kPointerLeft),
      right = std::min(40 * column + 24, kPointerRight);
  // The pointer's range cuts the outer cells: on row 9 the bottom falls from 384 to 365, and on
  // row 1 the top rises from 26 to 45.
  int top = std::max(40 * row - 14, kPointerTop), bottom = std::min(40 * row + 24, kPointerBottom);
  int centreX = 40 * column + 5, centreY = 40 * row + 5;
  const Rgb grabbed[] = {textColour(15), textColour(9), textColour(4)};
  std::optional<Point> best;
  int bestDistance = std::numeric_limits<int>::max();
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (std::find(std::begin(grabbed), std::end(grabbed), screen.at(x, y)) == std::end(grabbed)) {
        continue;
      }
      int distance = std::abs(x - centreX) + std::abs(y - centreY);
      // The strict comparison keeps the first of equally near pixels, the topmost and then the
      // leftmost.
      if (distance < bestDistance) best = Point{x, y}, bestDistance = distance;
    }
  }
  if (!best) {
    throw std::runtime_error("no pick-up colour on cell " + std::to_string(column) + ", " +
                             std::to_string(row));
  }
  return *best;
}

}  // namespace riverlink::e2e
