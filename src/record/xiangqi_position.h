// A Xiangqi position for the rules of play: the 90 points, whose turn it is, and the moves
// between points in ICCS notation (h2e2: files a to i from red's left, ranks 0 to 9 from red's
// side). The game itself knows no rules; this is for the record and for engines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "record/fen_notation.h"

namespace riverlink::record {

inline constexpr int kFiles = 9, kRanks = 10, kSquares = kFiles * kRanks;

enum class Side : std::uint8_t { red, black };
constexpr Side opponent(Side side) {
  return side == Side::red ? Side::black : Side::red;
}

// The kinds in the order of the game's piece codes: a red piece is its kind's number, a black
// one the number plus 10, as on the board.
enum class Kind : std::uint8_t {
  none = 0,
  chariot = 1,
  horse = 2,
  elephant = 3,
  advisor = 4,
  general = 5,
  cannon = 6,
  soldier = 7
};
inline constexpr int kBlack = 10;

using Piece = std::int8_t;  // 0 empty, 1 to 7 red, 11 to 17 black
constexpr Piece pieceOf(Side side, Kind kind) {
  return static_cast<Piece>(static_cast<int>(kind) + (side == Side::black ? kBlack : 0));
}
constexpr Kind kindOf(Piece piece) {
  return piece <= 0 ? Kind::none : static_cast<Kind>(piece % kBlack);
}
constexpr Side sideOf(Piece piece) {
  return piece > kBlack ? Side::black : Side::red;
}

// Square = rank * 9 + file.
constexpr int squareAt(int file, int rank) {
  return rank * kFiles + file;
}
constexpr int fileOf(int square) {
  return square % kFiles;
}
constexpr int rankOf(int square) {
  return square / kFiles;
}

struct Move {
  std::uint8_t from = 0, to = 0;
  friend bool operator==(const Move&, const Move&) = default;
};

struct Position {
  std::array<Piece, kSquares> board{};
  Side toMove = Side::red;

  Piece at(int file, int rank) const {
    return board[static_cast<std::size_t>(squareAt(file, rank))];
  }
  friend bool operator==(const Position&, const Position&) = default;
};

Position startingPosition();

// FEN in the form Xiangqi programs write it: ranks 9 down to 0, red in capitals, then w (or r)
// for red and b for black to move. The board is read by the same reader as riverlink-fen's.
std::variant<Position, std::string> positionFromFen(std::string_view fen);
std::string fenOf(const Position& position,
                  record::PieceLetters letters = record::PieceLetters::nb);

// ICCS text of a move ("h2e2"), and back; parsing checks only the form, not legality.
std::string iccsText(Move move);
std::optional<Move> parseIccs(std::string_view text);

// The piece that stood on the target, 0 when none. No rule is checked.
Piece makeMove(Position& position, Move move);

}  // namespace riverlink::record
