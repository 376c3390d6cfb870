// Turns the stored contents of the emulated screen into the pixels a monitor would show, at the
// mode's own resolution: 640 x 480, 640 x 400 for the text mode, 640 x 200 or 320 x 200.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/pointer.h"
#include "device/screen.h"
#include "host/render/pixel.h"

namespace riverlink::host::render {

inline constexpr int kMaxFrameWidth = 640, kMaxFrameHeight = 480;
inline constexpr std::size_t kMaxFramePixels = std::size_t{kMaxFrameWidth} * kMaxFrameHeight;

struct FrameSize {
  int width = 0, height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

FrameSize nativeSize(const device::Screen& screen);

struct RenderedFrame {
  FrameSize size;
  bool blinks = false;  // some part looks different in the other blink phase
};

// A frame as colour indices, one byte a pixel, and the colours those indices show: where every
// way of presenting starts, so each can turn an index into its own pixel format by one look-up.
// Each row is read where it lies: in the screen's own storage, or in the buffer the frame was
// drawn into (text cells, rows under the pointer). It stays valid until either changes.
struct IndexedFrame {
  FrameSize size;
  bool blinks = false;
  std::array<device::Rgb6, 256> colours{};  // entries past the palette stay black
  std::array<const std::uint8_t*, kMaxFrameHeight> rows{};
};

// The mouse pointer is drawn only over the 640 x 480 mode, the one the system points in.
bool pointerDrawn(const device::Screen& screen, const device::Pointer& pointer);

// `out` needs room for nativeSize(screen) pixels, row after row. In the off phase of the blink,
// blinking characters show only their background and the cursor is hidden. With a pointer, the
// frame is the one the window shows; without, the stored contents alone (screenshots, tests).
// Like renderFrame, but as colour indices; `buffer` needs room for nativeSize(screen) bytes.
IndexedFrame renderIndexedFrame(const device::Screen& screen, std::span<std::uint8_t> buffer,
                                bool blinkOn, const device::Pointer* pointer = nullptr);

// The colours of an indexed frame as pixels: `out` needs room for frame.size pixels.
void lookUpColours(const IndexedFrame& frame, std::span<Pixel> out);

RenderedFrame renderFrame(const device::Screen& screen, std::span<Pixel> out, bool blinkOn,
                          const device::Pointer* pointer = nullptr);

}  // namespace riverlink::host::render
