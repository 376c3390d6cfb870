// What the game tells whoever keeps a record of it: every change to the board and every text
// line on the message line, as they happen. The game itself keeps nothing.
#pragma once

#include <string_view>

#include "game/grid.h"

namespace riverlink::game {

// Who made a change, the same on both PCs of a call so that both keep the same record: the PC
// that dialled is the caller, the one that waited the answerer.
enum class Player { caller, answerer, onePc };

enum class PositionChange { newGame, loaded };

class BoardLog {
 public:
  virtual ~BoardLog() = default;
  // A piece about to move from (sc, sr) to (dc, dr) on `before`, by either PC, any cells.
  virtual void pieceMoving(const Grid& before, int sc, int sr, int dc, int dr) = 0;
  // The board after F4 or a loaded position.
  virtual void positionSet(const Grid& after, PositionChange change, Player by) = 0;
  // A text line as the message line shows it.
  virtual void messageLine(std::string_view text, Player from) = 0;
};

}  // namespace riverlink::game
