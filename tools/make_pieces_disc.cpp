#include "make_pieces_disc.h"

namespace riverlink::tools {
namespace {

// Measured from the middle of the square, so that the disc is symmetric and its widest rows
// reach both edges: pieces on neighbouring points then just touch.
double squaredDistance(int x, int y) {
  double dx = x - 19.5, dy = y - 19.5;
  return dx * dx + dy * dy;
}

constexpr double kOuter = 19.7;
constexpr double kOuterRingInside = 18.2;
constexpr double kInnerRingOutside = 16.6;
constexpr double kInnerRingInside = 15.6;
constexpr double kCharacterField = 15.2;

bool within(int x, int y, double radius) {
  return squaredDistance(x, y) <= radius * radius;
}

}  // namespace

bool insideDisc(int x, int y) {
  return within(x, y, kOuter);
}

bool onOuterRing(int x, int y) {
  return insideDisc(x, y) && !within(x, y, kOuterRingInside);
}

bool onInnerRing(int x, int y) {
  return within(x, y, kInnerRingOutside) && !within(x, y, kInnerRingInside);
}

bool insideCharacterField(int x, int y) {
  return within(x, y, kCharacterField);
}

PiecePicture plainDisc(std::uint8_t sideColour) {
  PiecePicture picture{};
  for (int y = 0; y < kPieceSize; ++y) {
    for (int x = 0; x < kPieceSize; ++x) {
      std::uint8_t colour = kPlayArea;
      if (onOuterRing(x, y)) {
        colour = sideColour;
      } else if (insideDisc(x, y)) {
        colour = kDiscWhite;
      }
      picture[y * kPieceSize + x] = colour;
    }
  }
  return picture;
}

}  // namespace riverlink::tools
