/*
 * Cuts the picture of one board cell out of the screen, then lays it over the screen's pixels
 * around the fingertip. The cut and the overlay both get their place from landingPoint, which
 * keeps them on the same grid of lines. The picture stays as first cut, while its surroundings are
 * read anew for each loupe.
 */
#include "host/web/finger_carry.h"

#include <cmath>

namespace riverlink::host::web {

namespace {

constexpr int kLineSpacing = 40, kFirstLine = 45;
// A point's picture starts this far left of and above the point.
constexpr int kPictureOffset = kPiecePictureSize / 2;

// The same mapping the game gives a release: lines at 40i + 5, the nearest one taken.
int nearestLine(int v) {
  double t = static_cast<double>(v - kFirstLine) / kLineSpacing;
  // Floor, not truncation, keeps the rule the same left of the first line. For 65, t is 0.5 and
  // the result 45; for 66, t is 0.525 and it is 85; for 20, t is -0.625, f is -1 and it is 5.
  double f = std::floor(t);
  int index = static_cast<int>(t > f + 0.5 ? f + 2 : f + 1);
  return kLineSpacing * index + kFirstLine - kLineSpacing;
}

int pixelOr0(const device::Screen& screen, int x, int y) {
  if (x < 0 || y < 0 || x >= screen.width() || y >= screen.height()) return 0;
  return screen.readPixel(x, y);
}

}  // namespace

std::pair<int, int> landingPoint(int x, int y) {
  return {nearestLine(x), nearestLine(y)};
}

CarriedPiece::CarriedPiece(const device::Screen& screen, int x, int y) {
  auto [pointX, pointY] = landingPoint(x, y);
  for (int row = 0; row < kPiecePictureSize; ++row) {
    for (int column = 0; column < kPiecePictureSize; ++column) {
      picture_[static_cast<std::size_t>(row * kPiecePictureSize + column)] =
          static_cast<std::uint8_t>(
              pixelOr0(screen, pointX - kPictureOffset + column, pointY - kPictureOffset + row));
    }
  }
}

Loupe CarriedPiece::loupeAt(const device::Screen& screen, int x, int y) const {
  Loupe loupe;
  loupe.left = x - kLoupeSpan / 2;
  loupe.top = y - kLoupeSpan / 2;
  loupe.landing = landingPoint(x, y);
  const int pictureLeft = loupe.landing.first - kPictureOffset;
  const int pictureTop = loupe.landing.second - kPictureOffset;
  for (int row = 0; row < kLoupeSpan; ++row) {
    for (int column = 0; column < kLoupeSpan; ++column) {
      const int px = loupe.left + column, py = loupe.top + row;
      // For a fingertip at x = 26 the loupe starts at -14 and the picture at 25, so it fills
      // columns 39 to 78.
      const int inX = px - pictureLeft, inY = py - pictureTop;
      const bool onPicture =
          inX >= 0 && inX < kPiecePictureSize && inY >= 0 && inY < kPiecePictureSize;
      loupe.pixels[static_cast<std::size_t>(row * kLoupeSpan + column)] =
          onPicture ? picture_[static_cast<std::size_t>(inY * kPiecePictureSize + inX)]
                    : static_cast<std::uint8_t>(pixelOr0(screen, px, py));
    }
  }
  return loupe;
}

bool sameShape(const device::PointerShape& a, const device::PointerShape& b) {
  return a.hotX == b.hotX && a.hotY == b.hotY && a.screenMask == b.screenMask &&
         a.pointerMask == b.pointerMask;
}

}  // namespace riverlink::host::web
