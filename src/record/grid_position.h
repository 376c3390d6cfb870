// The game's grid and the rules' position, point for point through the notation's mapping:
// side one is red and column 1 its back rank.
#pragma once

#include "game/grid.h"
#include "record/xiangqi_position.h"

namespace riverlink::record {

// The play area of the grid; a cell holding a code that is no piece counts as empty.
Position positionOfGrid(const game::Grid& grid, Side toMove);
// Writes the 90 points into the play area, leaving the other cells as they are.
void placePosition(game::Grid& grid, const Position& position);

// The move from one cell to another; none when either cell lies outside the play area.
std::optional<Move> moveBetweenCells(int sc, int sr, int dc, int dr);
bool inPlayArea(int column, int row);

}  // namespace riverlink::record
