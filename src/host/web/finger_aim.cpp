/*
 * Searches the square around a press, clipped to the screen, for the nearest pixel in a pick-up
 * colour, and gives nothing outside the 640 x 480 colour mode.
 */
#include "host/web/finger_aim.h"

#include <algorithm>

namespace riverlink::host::web {

namespace {

bool pickUpColour(int colour) {
  return colour == 15 || colour == 9 || colour == 4;
}

}  // namespace

std::optional<std::pair<int, int>> aimAtPiece(const device::Screen& screen, int x, int y) {
  if (screen.mode() != device::ScreenMode::colour640x480) return std::nullopt;
  constexpr int kReach = kPointSpacing / 2;
  std::optional<std::pair<int, int>> best;
  // One more than 20 squared, so the strict comparison still accepts a pixel exactly 20 away but
  // rejects the square's corners.
  int bestDistance = kReach * kReach + 1;
  for (int py = std::max(0, y - kReach); py <= std::min(screen.height() - 1, y + kReach); ++py) {
    for (int px = std::max(0, x - kReach); px <= std::min(screen.width() - 1, x + kReach); ++px) {
      int distance = (px - x) * (px - x) + (py - y) * (py - y);
      if (distance < bestDistance && pickUpColour(screen.readPixel(px, py))) {
        bestDistance = distance;
        best = {px, py};
      }
    }
  }
  return best;
}

}  // namespace riverlink::host::web
