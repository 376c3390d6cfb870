/*
 * Converts Xiangqi positions and moves to and from text, and plays a move on a board. Both FEN
 * directions and the starting position pass through the game's Grid, while ICCS text works on
 * square numbers alone. makeMove is the one function here that changes a position it is given.
 */
#include "record/xiangqi_position.h"

#include "record/fen_notation.h"
#include "record/grid_position.h"

namespace riverlink::record {

// The grid is set up once, on the first call; later calls copy the finished position.
Position startingPosition() {
  static const Position start = [] {
    game::Grid grid;
    game::newPosition(grid);
    return positionOfGrid(grid, Side::red);
  }();
  return start;
}

std::variant<Position, std::string> positionFromFen(std::string_view fen) {
  auto parsed = record::parseFen(fen);
  if (auto* error = std::get_if<record::FenError>(&parsed)) return error->message;
  const auto& read = std::get<record::FenPosition>(parsed);
  return positionOfGrid(read.grid, read.blackToMove ? Side::black : Side::red);
}

std::string fenOf(const Position& position, record::PieceLetters letters) {
  game::Grid grid;
  placePosition(grid, position);
  return record::formatFen(grid, position.toMove == Side::black, letters).fen;
}

std::string iccsText(Move move) {
  return {static_cast<char>('a' + fileOf(move.from)), static_cast<char>('0' + rankOf(move.from)),
          static_cast<char>('a' + fileOf(move.to)), static_cast<char>('0' + rankOf(move.to))};
}

std::optional<Move> parseIccs(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  auto square = [&](std::size_t i) -> int {
    // Setting bit 0x20 turns a capital into its small letter, so H2E2 reads as h2e2.
    char file = static_cast<char>(text[i] | 0x20), rank = text[i + 1];
    if (file < 'a' || file > 'i' || rank < '0' || rank > '9') return -1;
    // For h2 the file is 7 and the rank 2, so the square is 2 * 9 + 7 = 25.
    return squareAt(file - 'a', rank - '0');
  };
  int from = square(0), to = square(2);
  if (from < 0 || to < 0) return std::nullopt;
  return Move{static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to)};
}

Piece makeMove(Position& position, Move move) {
  auto& from = position.board[move.from];
  auto& to = position.board[move.to];
  // Both pieces are copied out before either point is written, since from and to refer into the
  // board itself.
  Piece captured = to;
  Piece moving = from;
  from = 0;
  to = moving;
  position.toMove = opponent(position.toMove);
  return captured;
}

}  // namespace riverlink::record
