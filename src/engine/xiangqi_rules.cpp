// The rules on the grid, through the game record's move generator.
#include "engine/xiangqi_rules.h"

#include "record/fen_notation.h"
#include "record/grid_position.h"
#include "record/legal_moves.h"

namespace riverlink::engine {

namespace {

record::Side sideOf(Side side) {
  return side == Side::red ? record::Side::red : record::Side::black;
}

record::Position positionOf(const game::Grid& grid, Side toMove) {
  return record::positionOfGrid(grid, sideOf(toMove));
}

int generals(const record::Position& position, record::Side side) {
  int count = 0;
  // Each comparison adds 1 or 0, so the sum is the number of that side's generals on the board.
  for (auto piece : position.board) count += piece == record::pieceOf(side, record::Kind::general);
  return count;
}

}  // namespace

// The generals are looked for before isPlayable is asked, so that a captured one gets a verdict of
// its own instead of a plain impossible. With both gone, black's loss is the one reported. toMove
// plays no part in those two tests.
PositionCheck checkPosition(const game::Grid& grid, Side toMove) {
  using Verdict = PositionCheck::Verdict;
  auto position = positionOf(grid, toMove);
  if (generals(position, record::Side::black) == 0) return {Verdict::blackGeneralLost};
  if (generals(position, record::Side::red) == 0) return {Verdict::redGeneralLost};
  return {record::isPlayable(position) ? Verdict::playable : Verdict::impossible};
}

std::vector<CellMove> legalMoves(const game::Grid& grid, Side toMove) {
  record::MoveList moves;
  record::legalMoves(positionOf(grid, toMove), moves);
  std::vector<CellMove> cells;
  cells.reserve(moves.size());
  for (auto move : moves) {
    // The board lies on its side in the grid: a square's rank gives the column and its file the
    // row, for the start and then the target.
    cells.push_back({record::columnOfRank(record::rankOf(move.from)),
                     record::rowOfFile(record::fileOf(move.from)),
                     record::columnOfRank(record::rankOf(move.to)),
                     record::rowOfFile(record::fileOf(move.to))});
  }
  return cells;
}

bool inCheck(const game::Grid& grid, Side side) {
  // The side asked about is also set as the side to move.
  return record::inCheck(positionOf(grid, side), sideOf(side));
}

bool isLegal(const game::Grid& grid, Side toMove, CellMove move) {
  auto between = record::moveBetweenCells(move.sc, move.sr, move.dc, move.dr);
  // Cells that make no move leave between empty, and the && then answers false before it is
  // dereferenced.
  return between && record::isLegal(positionOf(grid, toMove), *between);
}

}  // namespace riverlink::engine
