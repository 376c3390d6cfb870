// The text mode draws cells through the font; the graphics modes keep their stored colour
// indices. Every frame is first a frame of indices with the colours they show, so a palette
// change recolours the whole frame at once wherever the indices are turned into pixels.
#include "host/render/render_frame.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "device/font.h"

namespace riverlink::host::render {

namespace {

using device::ScreenMode;

// A glyph row is one byte, one bit per pixel, so the width of 8 is tied to the 0x80 mask in
// drawCell, and 80 by 25 cells make 640 by 400 pixels.
constexpr int kCellWidth = 8, kCellHeight = 16;

std::size_t pixelCount(FrameSize size) {
  return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

// Room is counted in elements, not bytes. A larger buffer is accepted and its tail is left
// untouched.
void checkRoom(FrameSize size, std::size_t room) {
  if (room < pixelCount(size)) {
    throw std::length_error("renderFrame: the pixel buffer is too small for the screen mode");
  }
}

// An index past the palette shows black, as on the DAC's unused entries.
std::array<device::Rgb6, 256> coloursOf(std::span<const device::Rgb6> palette) {
  // With 256 entries, zeroed first, an 8-bit index can be looked up without a range check.
  std::array<device::Rgb6, 256> colours{};
  std::copy_n(palette.begin(), std::min(palette.size(), colours.size()), colours.begin());
  return colours;
}

// The masks work on the stored colour index, not on the colour it shows: the pointer takes its
// colours from the palette as the screen does. Its 16 x 16 pixels are clipped to the frame; the
// rows it covers are copied into `buffer` and drawn on there, the stored screen stays as it is.
void overlayPointer(const device::Screen& screen, const device::Pointer& pointer,
                    std::span<std::uint8_t> buffer, IndexedFrame& frame) {
  const auto& shape = pointer.shape();
  auto [x, y] = pointer.position();
  // Both can be negative near the edges: with x at 3 and hotX at 8, left is -5, so the column loop
  // starts at 5 and draws at screen column 0.
  const int left = x - shape.hotX, top = y - shape.hotY;
  const int width = screen.width(), height = screen.height();
  auto pixels = screen.pixels();
  for (int row = std::max(0, -top); row < 16 && top + row < height; ++row) {
    const auto start = static_cast<std::size_t>(top + row) * static_cast<std::size_t>(width);
    std::uint8_t* out = buffer.data() + start;
    // The whole row is copied, not just the part under the pointer, because a frame row is read
    // across its full width; the copy must come first, since apply reads the index already in out.
    std::copy_n(pixels.data() + start, width, out);
    for (int column = std::max(0, -left); column < 16 && left + column < width; ++column) {
      out[left + column] = static_cast<std::uint8_t>(shape.apply(out[left + column], column, row));
    }
    frame.rows[static_cast<std::size_t>(top + row)] = out;
  }
}

// Nothing is copied here: the rows point into the screen's own pixels, except those overlayPointer
// redirects into the buffer.
void renderIndexed(const device::Screen& screen, std::span<std::uint8_t> buffer,
                   const device::Pointer* pointer, IndexedFrame& frame) {
  const auto width = static_cast<std::size_t>(screen.width());
  for (int y = 0; y < frame.size.height; ++y) {
    frame.rows[static_cast<std::size_t>(y)] = screen.pixels().data() + y * width;
  }
  if (pointer && pointerDrawn(screen, *pointer)) overlayPointer(screen, *pointer, buffer, frame);
}

bool cursorVisible(const device::TextState& text) {
  return text.cursorShown && text.cursorStart <= 15 && text.cursorStart <= text.cursorStop;
}

void drawCell(const device::TextCell& cell, bool blinkOn, std::uint8_t* topLeft,
              std::size_t stride) {
  // Attribute 0x9E gives background 1, foreground 14 and the blink bit; with blinkOn false the
  // foreground becomes 1 too, and the character vanishes into its background.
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
  // Rows and columns count from 1: with a stride of 640, row 2, column 3 starts at 1 * 16 * 640 +
  // 2 * 8 = 10256.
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
      // Noted in both blink phases, so the result tells whether the other phase would look
      // different, not what was drawn this time.
      blinks |= (cell.attribute & 0x80) != 0;
      std::uint8_t* topLeft =
          out.data() + (row - 1) * kCellHeight * stride + (column - 1) * kCellWidth;
      drawCell(cell, blinkOn, topLeft, stride);
    }
  }
  // The cursor goes on after the cells, which would otherwise paint over it.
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

// The rows of the result point into `buffer` or into the screen, so both must outlive the frame
// and stay unchanged while it is read. The buffer must hold a full frame even in graphics modes,
// where only the rows under the pointer are written.
IndexedFrame renderIndexedFrame(const device::Screen& screen, std::span<std::uint8_t> buffer,
                                bool blinkOn, const device::Pointer* pointer) {
  IndexedFrame frame{nativeSize(screen)};
  checkRoom(frame.size, buffer.size());
  if (screen.mode() == ScreenMode::text80x25) {
    // Text colours come from the fixed 16-colour palette, not from the screen's own.
    frame.colours = coloursOf(device::kDefaultPalette16);
    frame.blinks = renderText(screen, buffer, blinkOn);
    const auto width = static_cast<std::size_t>(frame.size.width);
    for (int y = 0; y < frame.size.height; ++y) {
      frame.rows[static_cast<std::size_t>(y)] = buffer.data() + y * width;
    }
  } else {
    frame.colours = coloursOf(screen.palette());
    renderIndexed(screen, buffer, pointer, frame);
  }
  return frame;
}

// Each of the 256 colours is converted once and then looked up per pixel. The rows may lie in
// different memory, but are written to `out` one after another without gaps.
void lookUpColours(const IndexedFrame& frame, std::span<Pixel> out) {
  checkRoom(frame.size, out.size());
  std::array<Pixel, 256> table{};
  std::transform(frame.colours.begin(), frame.colours.end(), table.begin(), pixelOf);
  Pixel* at = out.data();
  for (int y = 0; y < frame.size.height; ++y) {
    const std::uint8_t* row = frame.rows[static_cast<std::size_t>(y)];
    at = std::transform(row, row + frame.size.width, at, [&](std::uint8_t i) { return table[i]; });
  }
}

RenderedFrame renderFrame(const device::Screen& screen, std::span<Pixel> out, bool blinkOn,
                          const device::Pointer* pointer) {
  const FrameSize size = nativeSize(screen);
  // Checked before drawing, so that a short buffer throws before any work is done.
  checkRoom(size, out.size());
  std::vector<std::uint8_t> buffer(pixelCount(size));
  // The frame's rows may point into the local buffer, so the colours are looked up before
  // returning, and only the size and blink flag leave the function.
  const IndexedFrame frame = renderIndexedFrame(screen, buffer, blinkOn, pointer);
  lookUpColours(frame, out);
  return {frame.size, frame.blinks};
}

}  // namespace riverlink::host::render
