// The drawing primitives of the graphics modes. Lines, boxes and circles clip to the screen
// (a flash of the leftmost cell column starts left of it); pictures must fit entirely.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "device/error_stop.h"
#include "device/picture.h"
#include "device/screen.h"

namespace riverlink::device {

void Screen::checkColour(int colour, std::string_view operation) const {
  if (colour < 0 || colour >= colourCount()) errorStop(errors::kIllegalFunctionCall, operation);
}

void Screen::setPixel(int x, int y, int colour) {
  std::uint8_t& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
  if (p != colour) {
    p = static_cast<std::uint8_t>(colour);
    ++version_;
  }
}

void Screen::plotClipped(int x, int y, int colour) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) setPixel(x, y, colour);
}

void Screen::fillRow(int y, int x1, int x2, int colour) {
  if (y < 0 || y >= height_) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, width_ - 1);
  if (x1 > x2) return;
  std::uint8_t* first = pixels_.data() + static_cast<std::ptrdiff_t>(y) * width_ + x1;
  auto n = static_cast<std::size_t>(x2 - x1 + 1);
  auto c = static_cast<std::uint8_t>(colour);
  // memcmp against a row of the colour: as fast as the fill, and it stops at the first change.
  std::array<std::uint8_t, 640> same;
  std::memset(same.data(), c, n);
  if (std::memcmp(first, same.data(), n) != 0) {
    std::memset(first, c, n);
    ++version_;
  }
}

void Screen::fillColumn(int x, int y1, int y2, int colour) {
  if (x < 0 || x >= width_) return;
  y1 = std::max(y1, 0);
  y2 = std::min(y2, height_ - 1);
  for (int y = y1; y <= y2; ++y) setPixel(x, y, colour);
}

void Screen::drawLine(int x1, int y1, int x2, int y2, int colour) {
  checkColour(colour, "drawLine");
  if (y1 == y2) return fillRow(y1, std::min(x1, x2), std::max(x1, x2), colour);
  if (x1 == x2) return fillColumn(x1, std::min(y1, y2), std::max(y1, y2), colour);
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    plotClipped(x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * error;
    if (e2 >= dy) error += dy, x1 += sx;
    if (e2 <= dx) error += dx, y1 += sy;
  }
}

void Screen::drawBox(int x1, int y1, int x2, int y2, int colour) {
  checkColour(colour, "drawBox");
  drawLine(x1, y1, x2, y1, colour);
  drawLine(x1, y2, x2, y2, colour);
  drawLine(x1, y1, x1, y2, colour);
  drawLine(x2, y1, x2, y2, colour);
}

void Screen::fillBox(int x1, int y1, int x2, int y2, int colour) {
  checkColour(colour, "fillBox");
  if (y1 > y2) std::swap(y1, y2);
  if (x1 > x2) std::swap(x1, x2);
  for (int y = std::max(y1, 0); y <= std::min(y2, height_ - 1); ++y) fillRow(y, x1, x2, colour);
}

// An outline traced by the midpoint method: for aspect 1 a circle, otherwise an ellipse whose
// wider axis has the given radius.
void Screen::drawCircle(int x, int y, double radius, int colour, double aspect) {
  if (radius < 0 || !(aspect > 0)) errorStop(errors::kIllegalFunctionCall, "drawCircle");
  checkColour(colour, "drawCircle");
  double rx = radius, ry = radius;
  if (aspect < 1) ry = radius * aspect;
  if (aspect > 1) rx = radius / aspect;
  int a = static_cast<int>(std::lround(rx)), b = static_cast<int>(std::lround(ry));
  auto plot4 = [&](int px, int py) {
    plotClipped(x + px, y + py, colour);
    plotClipped(x - px, y + py, colour);
    plotClipped(x + px, y - py, colour);
    plotClipped(x - px, y - py, colour);
  };
  if (a == b) {
    int px = a, py = 0, decision = 1 - a;
    while (py <= px) {
      plot4(px, py);
      plot4(py, px);
      ++py;
      if (decision < 0) {
        decision += 2 * py + 1;
      } else {
        --px;
        decision += 2 * (py - px) + 1;
      }
    }
    return;
  }
  // Ellipse: step along the axis where the outline is flatter, so it has no gaps.
  for (int px = 0; px <= a; ++px) {
    double t = a == 0 ? 0 : static_cast<double>(px) / a;
    plot4(px, static_cast<int>(std::lround(b * std::sqrt(std::max(0.0, 1 - t * t)))));
  }
  for (int py = 0; py <= b; ++py) {
    double t = b == 0 ? 0 : static_cast<double>(py) / b;
    plot4(static_cast<int>(std::lround(a * std::sqrt(std::max(0.0, 1 - t * t)))), py);
  }
}

namespace {

// For each plane, what a strip byte adds to its eight pixels: byte i of the word (memory order,
// leftmost pixel first) gets the plane's bit where bit 7 - i of the strip byte is set.
using PlaneTable = std::array<std::uint64_t, 256>;
const std::array<PlaneTable, 4> kPlaneBits = [] {
  std::array<PlaneTable, 4> tables{};
  for (int plane = 0; plane < 4; ++plane) {
    for (int byte = 0; byte < 256; ++byte) {
      std::uint8_t pixels[8] = {};
      for (int i = 0; i < 8; ++i) {
        if (byte & (0x80 >> i)) pixels[i] = static_cast<std::uint8_t>(1 << plane);
      }
      std::memcpy(&tables[plane][byte], pixels, 8);
    }
  }
  return tables;
}();

}  // namespace

void Screen::putPicture(int x, int y, std::span<const std::uint8_t> record) {
  auto picture = PictureRecord::parse(record);
  if (!picture) errorStop(errors::kBadFileMode, "putPicture");
  int w = picture->width(), h = picture->height();
  if (isText() || x < 0 || y < 0 || x + w > width_ || y + h > height_) {
    errorStop(errors::kIllegalFunctionCall, "putPicture");
  }
  // Eight pixels at a time: the picture is drawn on every full redraw of the game screen.
  auto mask = static_cast<std::uint8_t>(colourCount() - 1);
  std::uint64_t maskWord = 0x0101010101010101ull * mask;
  int stride = (w + 7) / 8;
  std::uint64_t changed = 0;
  for (int k = 0; k < h; ++k) {
    const std::uint8_t* strips = record.data() + 4 + static_cast<std::size_t>(k) * 4 * stride;
    std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y + k) * width_ + x;
    for (int b = 0; b < stride; ++b) {
      std::uint64_t colours =
          (kPlaneBits[0][strips[b]] | kPlaneBits[1][strips[stride + b]] |
           kPlaneBits[2][strips[2 * stride + b]] | kPlaneBits[3][strips[3 * stride + b]]) &
          maskWord;
      // The last strip byte may reach beyond the width; those pixels are not the picture's.
      auto count = static_cast<std::size_t>(std::min(8, w - 8 * b));
      std::uint8_t* at = row + 8 * b;
      if (count == 8) {
        std::uint64_t old;
        std::memcpy(&old, at, 8);
        changed |= old ^ colours;
        std::memcpy(at, &colours, 8);
      } else {
        std::uint8_t eight[8];
        std::memcpy(eight, &colours, 8);
        changed |= static_cast<std::uint64_t>(std::memcmp(at, eight, count) != 0);
        std::memcpy(at, eight, count);
      }
    }
  }
  if (changed) ++version_;
}

int Screen::readPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Screen::copyToFrameBuffer(std::span<const std::uint8_t> bytes) {
  if (mode_ != ScreenMode::colour320x200)
    errorStop(errors::kIllegalFunctionCall, "copyToFrameBuffer");
  std::size_t n = std::min(bytes.size(), pixels_.size());
  if (!std::equal(bytes.begin(), bytes.begin() + n, pixels_.begin())) {
    std::copy_n(bytes.begin(), n, pixels_.begin());
    ++version_;
  }
}

}  // namespace riverlink::device
