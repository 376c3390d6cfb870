// A finger is broad where a mouse is exact: a press beside a piece is moved onto it. The game
// takes a piece only where the pixel under the pointer shows one of the colours that only
// piece pictures have; the finger's press goes to the nearest such pixel within half the
// distance of two points, so it always lands on the piece nearest the finger and never on a
// neighbour's.
#pragma once

#include <optional>
#include <utility>

#include "device/screen.h"

namespace riverlink::host::web {

inline constexpr int kPointSpacing = 40;  // screen pixels between two points of the board

// The pixel the press is to take, or none when no piece is that close (or no game screen).
std::optional<std::pair<int, int>> aimAtPiece(const device::Screen& screen, int x, int y);

}  // namespace riverlink::host::web
