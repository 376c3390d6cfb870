/*
 * Copies positions between the game's grid and the rules' board and turns pairs of cells into
 * moves. Cells count from 1 and files and ranks from 0, and each conversion goes through
 * columnOfRank and rowOfFile, so the mapping is kept in one place.
 */
#include "record/grid_position.h"

#include "record/fen_notation.h"

namespace riverlink::record {

namespace {

// Piece codes pass between grid and rules by plain cast or assignment; these checks stop the build
// if the two numberings part.
static_assert(pieceOf(Side::red, Kind::chariot) == game::piece::chariot);
static_assert(pieceOf(Side::black, Kind::soldier) == game::piece::sideTwo + game::piece::soldier);
static_assert(kBlack == game::piece::sideTwo);

// Column 10, row 9 becomes file 8, rank 9. The cell must lie in the play area, which
// moveBetweenCells checks first.
std::uint8_t squareOfCell(int column, int row) {
  // Rows 1 to 9 are files 0 to 8, columns 1 to 10 ranks 0 to 9 (see fen::columnOfRank).
  int file = row - record::rowOfFile(0), rank = column - record::columnOfRank(0);
  return static_cast<std::uint8_t>(squareAt(file, rank));
}

}  // namespace

bool inPlayArea(int column, int row) {
  return column >= record::columnOfRank(0) && column <= record::columnOfRank(kRanks - 1) &&
         row >= record::rowOfFile(0) && row <= record::rowOfFile(kFiles - 1);
}

Position positionOfGrid(const game::Grid& grid, Side toMove) {
  Position position;
  position.toMove = toMove;
  for (int rank = 0; rank < kRanks; ++rank)
    for (int file = 0; file < kFiles; ++file) {
      int code = grid.at(record::columnOfRank(rank), record::rowOfFile(file));
      // A code that is no piece becomes 0, so it never reaches the rules as a Piece.
      position.board[static_cast<std::size_t>(squareAt(file, rank))] =
          game::isPiece(code) ? static_cast<Piece>(code) : Piece{0};
    }
  return position;
}

void placePosition(game::Grid& grid, const Position& position) {
  for (int rank = 0; rank < kRanks; ++rank)
    for (int file = 0; file < kFiles; ++file)
      grid.at(record::columnOfRank(rank), record::rowOfFile(file)) = position.at(file, rank);
}

std::optional<Move> moveBetweenCells(int sc, int sr, int dc, int dr) {
  if (!inPlayArea(sc, sr) || !inPlayArea(dc, dr)) return std::nullopt;
  return Move{squareOfCell(sc, sr), squareOfCell(dc, dr)};
}

}  // namespace riverlink::record
