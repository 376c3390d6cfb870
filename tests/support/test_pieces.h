// Piece pictures for tests: every picture a white 40 x 40 square with its piece code (and set)
// written into its top row, so a test can tell which picture stands where.
#pragma once

#include <filesystem>

#include "support/headless_pc.h"

namespace riverlink::testing {

// Added to the code in the marker of a custom-set picture.
inline constexpr int kCustomMarker = 32;

void writeTestPieces(const TempFolder& folder);
// The marker of the test picture whose top-left corner is at (x, y), or -1.
int testPieceAt(const device::Screen& screen, int x, int y);

}  // namespace riverlink::testing
