#include "game/grid.h"

#include <cmath>

namespace riverlink::game {

namespace {

struct Placement {
  PieceCode code;
  int column, row;
};

// Side one sets up on the left (column 1 its back rank), side two on the right.
constexpr Placement kStartingPosition[] = {
    {1, 1, 1},   {1, 1, 9},   {2, 1, 2},   {2, 1, 8},   {3, 1, 3},   {3, 1, 7},   {4, 1, 4},
    {4, 1, 6},   {5, 1, 5},   {6, 3, 2},   {6, 3, 8},   {7, 4, 1},   {7, 4, 3},   {7, 4, 5},
    {7, 4, 7},   {7, 4, 9},   {11, 10, 1}, {11, 10, 9}, {12, 10, 2}, {12, 10, 8}, {13, 10, 3},
    {13, 10, 7}, {14, 10, 4}, {14, 10, 6}, {15, 10, 5}, {16, 8, 2},  {16, 8, 8},  {17, 7, 1},
    {17, 7, 3},  {17, 7, 5},  {17, 7, 7},  {17, 7, 9},
};

}  // namespace

void newPosition(Grid& grid) {
  for (int c = 1; c <= 10; ++c)
    for (int r = 1; r <= 9; ++r) grid.at(c, r) = piece::empty;
  for (const auto& p : kStartingPosition) grid.at(p.column, p.row) = p.code;
}

void refillTrays(Grid& grid) {
  for (int r = 1; r <= 9; ++r) {
    bool trayRow = r <= 7;
    grid.at(13, r) = trayRow ? static_cast<PieceCode>(r) : piece::empty;
    grid.at(12, r) = trayRow ? static_cast<PieceCode>(piece::sideTwo + r) : piece::empty;
    grid.at(11, r) = piece::empty;
  }
}

void movePiece(Grid& grid, int sc, int sr, int dc, int dr) {
  if (!Grid::contains(sc, sr) || !Grid::contains(dc, dr)) return;
  PieceCode p = grid.at(sc, sr);
  if (p <= 0) return;
  // Emptying the source first makes a move onto its own cell leave the piece in place.
  grid.at(sc, sr) = piece::empty;
  grid.at(dc, dr) = p;
}

int pixelToIndex(int v) {
  double t = (v - 45) / 40.0;
  double f = std::floor(t);
  return static_cast<int>(t > f + 0.5 ? f + 2 : f + 1);
}

}  // namespace riverlink::game
