// The emulated screen's frames on the page's canvas, in the canvas's RGBA, and its screenshot.
#include "host/web/canvas_frames.h"

#include <algorithm>
#include <cstring>

#include "host/web/browser.h"

namespace riverlink::host::web {

// The canvas wants bytes red, green, blue, alpha in memory: on wasm's little-endian words that
// is 0xAABBGGRR.
std::uint32_t canvasWord(device::Rgb6 c) {
  auto pixel = render::pixelOf(c);
  return 0xFF000000u | std::uint32_t{render::blue(pixel)} << 16 |
         std::uint32_t{render::green(pixel)} << 8 | render::red(pixel);
}

// Only the rows that differ from what the canvas shows are converted and put.
void CanvasFrames::present(const render::IndexedFrame& frame) {
  const int width = frame.size.width, height = frame.size.height;
  if (width <= 0 || height <= 0 || height > render::kMaxFrameHeight) return;
  std::array<std::uint32_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = canvasWord(frame.colours[i]);
  const bool whole = frame.size != shownSize_ || table != shownTable_;
  const auto rowBytes = static_cast<std::size_t>(width);
  int first = height, last = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = frame.rows[static_cast<std::size_t>(y)];
    std::uint8_t* old = &shownIndices_[static_cast<std::size_t>(y) * rowBytes];
    if (!whole && std::memcmp(row, old, rowBytes) == 0) continue;
    std::memcpy(old, row, rowBytes);
    std::uint32_t* out = &rgba_[static_cast<std::size_t>(y) * rowBytes];
    for (std::size_t x = 0; x < rowBytes; ++x) out[x] = table[row[x]];
    first = std::min(first, y);
    last = y;
  }
  shownSize_ = frame.size;
  shownTable_ = table;
  if (last < first) return;
  rl_present(reinterpret_cast<const std::uint8_t*>(rgba_.data()), width, height, first,
             last - first + 1);
}

void CanvasFrames::showCursor(bool shown) {
  if (shown == cursorShown_) return;
  rl_show_cursor(shown);
  cursorShown_ = shown;
}

void downloadScreenshot(const device::Screen& screen) {
  std::vector<render::Pixel> pixels(render::kMaxFramePixels);
  auto frame = render::renderFrame(screen, pixels, true);
  std::vector<std::uint32_t> out(pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto p = pixels[i];
    out[i] = 0xFF000000u | std::uint32_t{render::blue(p)} << 16 |
             std::uint32_t{render::green(p)} << 8 | render::red(p);
  }
  rl_download_png(reinterpret_cast<const std::uint8_t*>(out.data()), frame.size.width,
                  frame.size.height);
}

}  // namespace riverlink::host::web
