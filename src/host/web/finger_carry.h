// While a finger carries a piece it hides both the piece and the point the piece will land on.
// The page shows them in a loupe beside the finger: the board around the fingertip as the
// stored screen holds it (no pointer), with the carried piece's picture already on the landing
// point. This is that picture; the page places and magnifies it.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "device/pointer.h"
#include "device/screen.h"

namespace riverlink::host::web {

inline constexpr int kPiecePictureSize = 40;  // screen pixels across a piece's picture
// Screen pixels across the loupe: twice a picture, so the landing point's picture, never more
// than half a point from the fingertip, is always whole in it.
inline constexpr int kLoupeSpan = 2 * kPiecePictureSize;

// The board point (its pixel) a release at (x, y) lands on: on each axis the nearest line of
// the board, a coordinate half-way between two lines going to the lower one.
std::pair<int, int> landingPoint(int x, int y);

struct Loupe {
  int left = 0, top = 0;        // the screen pixel at the loupe's top-left corner
  std::pair<int, int> landing;  // the point the piece will land on
  std::array<std::uint8_t, kLoupeSpan * kLoupeSpan> pixels{};  // colour indices, row by row
};

class CarriedPiece {
 public:
  // The picture of the cell a pick-up at (x, y) takes, as the screen shows it now.
  CarriedPiece(const device::Screen& screen, int x, int y);
  // The loupe for the fingertip at (x, y): centred on it, pixels off the screen black.
  Loupe loupeAt(const device::Screen& screen, int x, int y) const;

 private:
  std::array<std::uint8_t, kPiecePictureSize * kPiecePictureSize> picture_{};
};

// The game shows that it has taken a piece by changing its pointer's shape.
bool sameShape(const device::PointerShape& a, const device::PointerShape& b);

}  // namespace riverlink::host::web
