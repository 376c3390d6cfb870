/*
 * Works out where the emulated screen sits in an output and converts positions between the two.
 * Both directions scale by the same kWidth and kHeight, so the point outputPointOf gives leads
 * screenPixelAt back to the same pixel.
 */
#include "host/sdl/screen_area.h"

#include <algorithm>
#include <cmath>

namespace riverlink::host::sdl {

namespace {

constexpr int kWidth = host::render::kMaxFrameWidth, kHeight = host::render::kMaxFrameHeight;

int ceilDiv(int a, int b) {
  return (a + b - 1) / b;
}

}  // namespace

int defaultScale(int usableWidth, int usableHeight) {
  return std::clamp(std::min(usableWidth / kWidth, usableHeight / kHeight), 1, kMaxDefaultScale);
}

Area screenArea(int outputWidth, int outputHeight) {
  int scale = std::min(outputWidth / kWidth, outputHeight / kHeight);
  int width = scale * kWidth, height = scale * kHeight;
  if (scale == 0) {  // a window smaller than the screen: the largest 4:3 area, not pixel-exact
    // An output of 500 x 400 gives min(500, 533) = 500 wide and 375 high, placed at y = 12.
    width = std::min(outputWidth, outputHeight * kWidth / kHeight);
    height = width * kHeight / kWidth;
  }
  return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

ScreenPixel screenPixelAt(const Area& area, OutputPoint point) {
  if (area.width <= 0 || area.height <= 0) return {};
  // Rounds down rather than towards zero, so a point just left of the area becomes -1 and not
  // column 0.
  return {static_cast<int>(std::floor((point.x - area.x) * kWidth / area.width)),
          static_cast<int>(std::floor((point.y - area.y) * kHeight / area.height))};
}

OutputPoint outputPointOf(const Area& area, ScreenPixel pixel) {
  return {area.x + (pixel.x + 0.5) * area.width / kWidth,
          area.y + (pixel.y + 0.5) * area.height / kHeight};
}

host::render::FrameSize sharpSize(host::render::FrameSize native, const Area& area) {
  if (native.width <= 0 || native.height <= 0) return native;
  return {native.width * std::max(1, ceilDiv(area.width, native.width)),
          native.height * std::max(1, ceilDiv(area.height, native.height))};
}

}  // namespace riverlink::host::sdl
