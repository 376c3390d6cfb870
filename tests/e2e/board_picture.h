// What a picture of the game screen shows on the board: which piece picture stands on each cell
// of the play area, the discard column and the trays, told apart by the pictures themselves, and
// the board a test expects, kept by the rules of the board alone (no rule of play).
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "x_screen.h"

namespace riverlink::e2e {

inline constexpr int kColumns = 13, kRows = 9;

// Piece codes of columns 1 to 13, rows 1 to 9: 0 empty, 1 to 7 side one, 11 to 17 side two.
struct Cells {
  std::array<std::array<int, kRows + 1>, kColumns + 1> code{};  // [column][row], 0 unused
  int& at(int column, int row) { return code[column][row]; }
  int at(int column, int row) const { return code[column][row]; }
  friend bool operator==(const Cells&, const Cells&) = default;

  static Cells startingPosition();  // with the trays full
  // A drop: the piece leaves its cell and replaces whatever stood on the other; the trays then
  // fill again and whatever went into columns 11 to 13 is gone, as the redraw after a move shows.
  void move(int fromColumn, int fromRow, int toColumn, int toRow);
  void refillTrays();
  // The 117 bytes of a saved game's position, column by column, row 1 to 9 within each.
  std::vector<unsigned char> fileBytes() const;
};

std::string describe(const Cells& cells);  // a readable grid of codes, for failure messages

// The pixels of the board: everything above the message bar, y 0 to 394.
inline constexpr int kBoardBottom = 394;
bool sameBoard(const Capture& a, const Capture& b);

// The 14 piece pictures as a screen in the starting position shows them in the trays (column 13
// side one, column 12 side two); then any screen of the same piece set can be read.
class PieceReader {
 public:
  explicit PieceReader(const Capture& trays);
  Cells read(const Capture& screen) const;

 private:
  std::map<int, std::vector<Rgb>> pictures_;
};

// The square of a cell's piece picture: from (40c - 15, 40r - 15), 40 pixels each way.
std::vector<Rgb> square(const Capture& screen, int column, int row);

// A pixel of the piece on this cell that a pick-up takes (colour 15, 9 or 4), as near its centre
// as possible and inside the range the pointer is kept in (x 45 to 544, y 45 to 365).
struct Point {
  int x = 0, y = 0;
};
Point grabPoint(const Capture& screen, int column, int row);

}  // namespace riverlink::e2e
