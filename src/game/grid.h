// The board: a grid of piece codes over the 90 points, the discard column and the two supply
// trays. No rule of play is known here; any piece may go anywhere.
#pragma once

#include <array>
#include <cstdint>

namespace riverlink::game {

// 0 empty, 1 to 7 side one (chariot, horse, elephant, advisor, general, cannon, soldier),
// 11 to 17 the same kinds for side two. A grid from a file or the peer may hold any value.
using PieceCode = std::int16_t;

namespace piece {
inline constexpr PieceCode empty = 0;
inline constexpr PieceCode chariot = 1, horse = 2, elephant = 3, advisor = 4, general = 5,
                           cannon = 6, soldier = 7;
inline constexpr PieceCode sideTwo = 10;  // added to a kind for side two
}  // namespace piece

// True for the codes that have a picture: 1 to 7 and 11 to 17.
constexpr bool isPiece(int code) {
  return (code >= 1 && code <= 7) || (code >= 11 && code <= 17);
}

inline constexpr int kColumns = 14;  // 0 to 13; 1 to 10 play area, 11 discard, 12 and 13 trays
inline constexpr int kRows = 10;     // 0 to 9; 1 to 9 used

class Grid {
 public:
  static constexpr bool contains(int column, int row) {
    return column >= 0 && column < kColumns && row >= 0 && row < kRows;
  }
  PieceCode& at(int column, int row) { return cells_[column * kRows + row]; }
  PieceCode at(int column, int row) const { return cells_[column * kRows + row]; }
  friend bool operator==(const Grid&, const Grid&) = default;

 private:
  std::array<PieceCode, kColumns * kRows> cells_{};
};

void newPosition(Grid& grid);
void refillTrays(Grid& grid);
// Moves the piece of (sc, sr) to (dc, dr), replacing what stood there. A move naming a cell
// outside the grid (the peer may send any byte) changes nothing.
void movePiece(Grid& grid, int sc, int sr, int dc, int dr);
// The index of the board line nearest to a pixel coordinate; lines stand at 40i + 5, and a
// coordinate half-way between two lines goes to the lower index.
int pixelToIndex(int v);

}  // namespace riverlink::game
