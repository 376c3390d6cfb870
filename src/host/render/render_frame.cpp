// The text mode draws cells through the font; the graphics modes keep their stored colour
// indices. Every frame is first a frame of indices with the colours they show, so a palette
// change recolours the whole frame at once wherever the indices are turned into pixels.
#include "host/render/render_frame.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "device/font.h"

namespace riverlink::render {

namespace {

using device::ScreenMode;

constexpr int kCellWidth = 8, kCellHeight = 16;

std::size_t pixelCount(FrameSize size) {
  return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

void checkRoom(FrameSize size, std::size_t room) {
  if (room < pixelCount(size)) {
    throw std::length_error("renderFrame: the pixel buffer is too small for the screen mode");
  }
}

// An index past the palette shows black, as on the DAC's unused entries.
std::array<device::Rgb6, 256> coloursOf(std::span<const device::Rgb6> palette) {
  std::array<device::Rgb6, 256> colours{};
  std::copy_n(palette.begin(), std::min(palette.size(), colours.size()), colours.begin());
  return colours;
}

// The masks work on the stored colour index, not on the colour it shows: the pointer takes its
// colours from the palette as the screen does. Its 16 x 16 pixels are clipped to the frame.
void overlayPointer(const device::Screen& screen, const device::Pointer& pointer,
                    std::span<std::uint8_t> out) {
  const auto& shape = pointer.shape();
  auto [x, y] = pointer.position();
  const int left = x - shape.hotX, top = y - shape.hotY;
  const int width = screen.width(), height = screen.height();
  auto pixels = screen.pixels();
  for (int row = std::max(0, -top); row < 16 && top + row < height; ++row) {
    for (int column = std::max(0, -left); column < 16 && left + column < width; ++column) {
      const auto at = static_cast<std::size_t>(top + row) * width + (left + column);
      out[at] = static_cast<std::uint8_t>(shape.apply(pixels[at], column, row));
    }
  }
}

void renderIndexed(const device::Screen& screen, std::span<std::uint8_t> out,
                   const device::Pointer* pointer) {
  auto pixels = screen.pixels();
  std::copy_n(pixels.begin(), pixelCount(nativeSize(screen)), out.begin());
  if (pointer && pointerDrawn(screen, *pointer)) overlayPointer(screen, *pointer, out);
}

bool cursorVisible(const device::TextState& text) {
  return text.cursorShown && text.cursorStart <= 15 && text.cursorStart <= text.cursorStop;
}

void drawCell(const device::TextCell& cell, bool blinkOn, std::uint8_t* topLeft,
              std::size_t stride) {
  const auto background = static_cast<std::uint8_t>((cell.attribute >> 4) & 7);
  const bool hidden = (cell.attribute & 0x80) && !blinkOn;
  const auto foreground = hidden ? background : static_cast<std::uint8_t>(cell.attribute & 15);
  auto glyph = device::glyph8x16(cell.character);
  for (int y = 0; y < kCellHeight; ++y) {
    std::uint8_t* row = topLeft + y * stride;
    for (int x = 0; x < kCellWidth; ++x) {
      row[x] = (glyph[y] & (0x80 >> x)) ? foreground : background;
    }
  }
}

void drawCursor(const device::Screen& screen, std::uint8_t* frame, std::size_t stride) {
  const auto& text = screen.textState();
  int row = std::clamp(text.row, 1, screen.textRows());
  int column =
      std::clamp(text.column, 1, screen.textColumns());  // a pending wrap shows on the last
  const auto& cell = screen.cell(row, column);
  const auto colour = static_cast<std::uint8_t>(cell.attribute & 15);
  std::uint8_t* topLeft = frame + (row - 1) * kCellHeight * stride + (column - 1) * kCellWidth;
  for (int y = text.cursorStart; y <= std::min(text.cursorStop, kCellHeight - 1); ++y) {
    std::fill_n(topLeft + y * stride, kCellWidth, colour);
  }
}

bool renderText(const device::Screen& screen, std::span<std::uint8_t> out, bool blinkOn) {
  const auto stride = static_cast<std::size_t>(screen.textColumns()) * kCellWidth;
  bool blinks = false;
  for (int row = 1; row <= screen.textRows(); ++row) {
    for (int column = 1; column <= screen.textColumns(); ++column) {
      const auto& cell = screen.cell(row, column);
      blinks |= (cell.attribute & 0x80) != 0;
      std::uint8_t* topLeft =
          out.data() + (row - 1) * kCellHeight * stride + (column - 1) * kCellWidth;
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

IndexedFrame renderIndexedFrame(const device::Screen& screen, std::span<std::uint8_t> out,
                                bool blinkOn, const device::Pointer* pointer) {
  IndexedFrame frame{nativeSize(screen)};
  checkRoom(frame.size, out.size());
  if (screen.mode() == ScreenMode::text80x25) {
    frame.colours = coloursOf(device::kDefaultPalette16);
    frame.blinks = renderText(screen, out, blinkOn);
  } else {
    frame.colours = coloursOf(screen.palette());
    renderIndexed(screen, out, pointer);
  }
  return frame;
}

void lookUpColours(const IndexedFrame& frame, std::span<const std::uint8_t> indices,
                   std::span<Pixel> out) {
  std::array<Pixel, 256> table{};
  std::transform(frame.colours.begin(), frame.colours.end(), table.begin(), pixelOf);
  const std::size_t count = std::min({pixelCount(frame.size), indices.size(), out.size()});
  for (std::size_t i = 0; i < count; ++i) out[i] = table[indices[i]];
}

RenderedFrame renderFrame(const device::Screen& screen, std::span<Pixel> out, bool blinkOn,
                          const device::Pointer* pointer) {
  const FrameSize size = nativeSize(screen);
  checkRoom(size, out.size());
  std::vector<std::uint8_t> indices(pixelCount(size));
  const IndexedFrame frame = renderIndexedFrame(screen, indices, blinkOn, pointer);
  lookUpColours(frame, indices, out);
  return {frame.size, frame.blinks};
}

}  // namespace riverlink::render
