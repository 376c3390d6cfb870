// Xiangqi FEN, the position notation engines and other programs read, for the play area of the
// grid. Side one (the left, column 1 its back rank) is red in capitals; FEN's first rank is
// side two's back rank, column 10, and its files a to i run down the rows 1 to 9.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/grid.h"

namespace riverlink::record {

// The one mapping between the grid and the notation's points: rank k (0 red's back rank, 9
// black's, as ICCS counts them) is column k + 1; file j (0 a, at red's left) is row j + 1.
constexpr int columnOfRank(int rank) {
  return rank + 1;
}
constexpr int rowOfFile(int file) {
  return file + 1;
}

struct FenPosition {
  game::Grid grid;  // the play area as the FEN gives it; every other cell 0
  bool blackToMove = false;
};

struct FenError {
  std::string message;
};

// The two ways Xiangqi programs write the horse and the elephant: N and B, as engines such as
// fairy-stockfish write them, or H and E, the only ones XBoard reads in its xiangqi mode.
enum class PieceLetters { nb, he };

// Reads a FEN: the board, then optionally the side to move (w, r or b) and the four counters
// FEN carries, which the board has no use for. Both letters of each kind are read: n or h for
// the horse, b or e for the elephant.
std::variant<FenPosition, FenError> parseFen(std::string_view text);

// A cell of the play area holding a code that is no piece.
struct OddCell {
  int column = 0, row = 0, code = 0;
  friend bool operator==(const OddCell&, const OddCell&) = default;
};

struct FenText {
  std::string fen;
  std::vector<OddCell> oddCells;  // shown as empty in the FEN
};

// The play area as FEN, with the side to move (red unless told) and the counters of a fresh
// game.
FenText formatFen(const game::Grid& grid, bool blackToMove = false,
                  PieceLetters letters = PieceLetters::nb);

// A piece of the user's text as the messages quote it: 'text'.
std::string inQuotes(std::string_view text);

}  // namespace riverlink::record
