// The loupe on the page beside a finger that carries a piece (finger_carry.h makes its
// picture): shown once the game took the piece, moved with each frame, gone when the finger lifts.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "device/pc.h"
#include "host/web/finger_carry.h"

namespace riverlink::host::web {

class CarryLoupe {
 public:
  // A finger touched: it carries nothing until its press reaches the program.
  void touched() { pressShape_.reset(); }
  // The finger's press reached the program: what it found is the pointer's shape then, and
  // where it pressed.
  void pressed(const device::Pointer& pointer);
  // After a frame: while `touching`, the game shows it took the finger's piece by changing its
  // pointer's shape; from then until the finger lifts, each frame that moves the pointer or
  // changes the board moves the loupe too.
  void update(const device::Pc& pc, bool touching);
  void hide();

 private:
  std::optional<device::PointerShape> pressShape_;  // the pointer's shape at the finger's press
  std::pair<int, int> pressAt_;
  std::optional<CarriedPiece> carried_;  // the piece the finger carries, once the game took it
  bool shown_ = false;
  std::pair<int, int> shownAt_{-1, -1};
  std::uint64_t shownVersion_ = 0;
  std::vector<std::uint32_t> rgba_ = std::vector<std::uint32_t>(kLoupeSpan * kLoupeSpan);
};

}  // namespace riverlink::host::web
