// The shared state of the game screen, one floor below the game modules that use it. Each pass
// through the main menu starts from a fresh value, so "everything is reset" is one assignment
// that cannot miss a field.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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
};

}  // namespace riverlink::game
