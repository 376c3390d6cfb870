// What the computer's side needs to know of the rules, on the grid as the board holds it: side
// one (red, the left) and side two (black, the right) in the play area.
#pragma once

#include <string>
#include <vector>

#include "game/grid.h"

namespace riverlink::engine {

struct CellMove {
  int sc, sr, dc, dr;
  friend bool operator==(const CellMove&, const CellMove&) = default;
};

enum class Side { red, black };

struct PositionCheck {
  enum class Verdict { playable, redGeneralLost, blackGeneralLost, impossible };
  Verdict verdict;
};

// Whether the play area is a position a game can go on from with `toMove` to move.
PositionCheck checkPosition(const game::Grid& grid, Side toMove);
std::vector<CellMove> legalMoves(const game::Grid& grid, Side toMove);
bool inCheck(const game::Grid& grid, Side side);
bool isLegal(const game::Grid& grid, Side toMove, CellMove move);

// The play area as FEN with `toMove` to move, mapped as riverlink-fen maps it.
std::string positionFen(const game::Grid& grid, Side toMove);

// UCI move text (files a to i down the rows, ranks 1 to 10 along the columns) and cells.
bool uciToCells(std::string_view text, CellMove& move);
std::string cellsToUci(CellMove move);
// The move as a player reads it in the chat line: the piece and ICCS squares, "horse b0-c2".
std::string describeMove(const game::Grid& grid, CellMove move);

}  // namespace riverlink::engine
