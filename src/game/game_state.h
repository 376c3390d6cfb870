// The shared state of the game screen, one floor below the game modules that use it. Each pass
// through the main menu starts from a fresh value, so "everything is reset" is one assignment
// that cannot miss a field.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/board_log.h"
#include "game/call_tally.h"
#include "game/grid.h"

namespace riverlink::game {

// One 40 x 40 picture record (804 bytes) for each piece code that has a picture.
inline constexpr std::size_t kPieceSlotSize = 804;
using PieceSlot = std::array<std::uint8_t, kPieceSlotSize>;

struct GameState {
  game::Grid grid;
  bool linkOpen = false;       // the serial port is open as the link to the peer
  std::string portDigit;       // "1" to "4", chosen at the port prompt
  int pieceSet = 0;            // 1 the standard pictures, any other value the custom ones
  std::string currentMessage;  // at most 40 characters
  bool redrawFlag = false;
  bool backToMenu = false;
  bool quitProgram = false;
  std::array<PieceSlot, 18> pieceImages{};  // indexed by piece code
  std::array<std::uint16_t, 32> arrowPointerShape{};
  std::array<std::uint16_t, 32> ringPointerShape{};
  Player thisPc = Player::onePc;  // the caller after DIAL, the answerer after WAIT
  BoardLog* boardLog = nullptr;   // the game record while the game screen runs; not owned
  CallTally tally;
};

// The record's view of this PC and the other one of the call.
inline Player otherPc(const GameState& state) {
  switch (state.thisPc) {
    case Player::caller:
      return Player::answerer;
    case Player::answerer:
      return Player::caller;
    case Player::onePc:
      break;
  }
  return Player::onePc;
}

// A change to the board, made on this PC or applied from the other one, counted for the day the
// call drops and comes back.
inline void countChange(GameState& state, Player by, std::chrono::nanoseconds now) {
  if (by != state.thisPc) {
    ++state.tally.applied;
    return;
  }
  ++state.tally.made;
  state.tally.lastMade = now;
}

inline void logPieceMoving(GameState& state, int sc, int sr, int dc, int dr) {
  if (state.boardLog) state.boardLog->pieceMoving(state.grid, sc, sr, dc, dr);
}
inline void logPosition(GameState& state, PositionChange change, Player by) {
  if (state.boardLog) state.boardLog->positionSet(state.grid, change, by);
}
inline void logMessageLine(GameState& state, std::string_view text, Player from) {
  if (state.boardLog) state.boardLog->messageLine(text, from);
}

}  // namespace riverlink::game
