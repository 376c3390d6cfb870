// The text mode draws cells through the font; the graphics modes look up each stored colour index
// in the palette as it is now, so a palette change recolours the whole frame at once.
#include "host/render/render_frame.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "device/font.h"

namespace riverlink::render {

namespace {

using device::ScreenMode;

constexpr int kCellWidth = 8, kCellHeight = 16;

using ColourTable = std::array<Pixel, 256>;

ColourTable colourTable(std::span<const device::Rgb6> palette) {
  ColourTable table;
  table.fill(
      packPixel(0, 0, 0));  // an index past the palette shows black, as on the DAC's unused entries
  std::transform(palette.begin(), palette.end(), table.begin(), pixelOf);
  return table;
}

void lookUpRow(std::span<const std::uint8_t> indices, const ColourTable& table, Pixel* out) {
  for (std::uint8_t index : indices) *out++ = table[index];
}

// The masks work on the stored colour index, not on the colour it shows: the pointer takes its
// colours from the palette as the screen does. Its 16 x 16 pixels are clipped to the frame.
void overlayPointer(const device::Screen& screen, const device::Pointer& pointer,
                    const ColourTable& table, std::span<Pixel> out) {
  const auto& shape = pointer.shape();
  auto [x, y] = pointer.position();
  const int left = x - shape.hotX, top = y - shape.hotY;
  const int width = screen.width(), height = screen.height();
  auto pixels = screen.pixels();
  for (int row = std::max(0, -top); row < 16 && top + row < height; ++row) {
    for (int column = std::max(0, -left); column < 16 && left + column < width; ++column) {
      const auto at = static_cast<std::size_t>(top + row) * width + (left + column);
      out[at] = table[shape.apply(pixels[at], column, row)];
    }
  }
}

void renderIndexed(const device::Screen& screen, std::span<Pixel> out,
                   const device::Pointer* pointer) {
  const ColourTable table = colourTable(screen.palette());
  const auto width = static_cast<std::size_t>(screen.width());
  auto pixels = screen.pixels();
  for (int y = 0; y < screen.height(); ++y) {
    lookUpRow(pixels.subspan(y * width, width), table, out.data() + y * width);
  }
  if (pointer && pointerDrawn(screen, *pointer)) overlayPointer(screen, *pointer, table, out);
}

bool cursorVisible(const device::TextState& text) {
  return text.cursorShown && text.cursorStart <= 15 && text.cursorStart <= text.cursorStop;
}

void drawCell(const device::TextCell& cell, bool blinkOn, Pixel* topLeft, std::size_t stride) {
  const auto& colours = device::kDefaultPalette16;
  const Pixel background = pixelOf(colours[(cell.attribute >> 4) & 7]);
  const bool hidden = (cell.attribute & 0x80) && !blinkOn;
  const Pixel foreground = hidden ? background : pixelOf(colours[cell.attribute & 15]);
  auto glyph = device::glyph8x16(cell.character);
  for (int y = 0; y < kCellHeight; ++y) {
    Pixel* row = topLeft + y * stride;
    for (int x = 0; x < kCellWidth; ++x) {
      row[x] = (glyph[y] & (0x80 >> x)) ? foreground : background;
    }
  }
}

void drawCursor(const device::Screen& screen, Pixel* frame, std::size_t stride) {
  const auto& text = screen.textState();
  int row = std::clamp(text.row, 1, screen.textRows());
  int column =
      std::clamp(text.column, 1, screen.textColumns());  // a pending wrap shows on the last
  const auto& cell = screen.cell(row, column);
  const Pixel colour = pixelOf(device::kDefaultPalette16[cell.attribute & 15]);
  Pixel* topLeft = frame + (row - 1) * kCellHeight * stride + (column - 1) * kCellWidth;
  for (int y = text.cursorStart; y <= std::min(text.cursorStop, kCellHeight - 1); ++y) {
    std::fill_n(topLeft + y * stride, kCellWidth, colour);
  }
}

bool renderText(const device::Screen& screen, std::span<Pixel> out, bool blinkOn) {
  const auto stride = static_cast<std::size_t>(screen.textColumns()) * kCellWidth;
  bool blinks = false;
  for (int row = 1; row <= screen.textRows(); ++row) {
    for (int column = 1; column <= screen.textColumns(); ++column) {
      const auto& cell = screen.cell(row, column);
      blinks |= (cell.attribute & 0x80) != 0;
      Pixel* topLeft = out.data() + (row - 1) * kCellHeight * stride + (column - 1) * kCellWidth;
      drawCell(cell, blinkOn, topLeft, stride);
    }
  }
  if (cursorVisible(screen.textState())) {
    blinks = true;
    if (blinkOn) drawCursor(screen, out.data(), stride);
  }
  return blinks;
}

}  // namespace

FrameSize nativeSize(const device::Screen& screen) {
  if (screen.mode() == ScreenMode::text80x25) {
    return {screen.textColumns() * kCellWidth, screen.textRows() * kCellHeight};
  }
  return {screen.width(), screen.height()};
}

bool pointerDrawn(const device::Screen& screen, const device::Pointer& pointer) {
  return pointer.visible() && screen.mode() == ScreenMode::colour640x480;
}

RenderedFrame renderFrame(const device::Screen& screen, std::span<Pixel> out, bool blinkOn,
                          const device::Pointer* pointer) {
  RenderedFrame frame{nativeSize(screen)};
  if (out.size() < static_cast<std::size_t>(frame.size.width) * frame.size.height) {
    throw std::length_error("renderFrame: the pixel buffer is too small for the screen mode");
  }
  if (screen.mode() == ScreenMode::text80x25) {
    frame.blinks = renderText(screen, out, blinkOn);
  } else {
    renderIndexed(screen, out, pointer);
  }
  return frame;
}

}  // namespace riverlink::render
