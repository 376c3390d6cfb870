// The emulated screen on the page's canvas: only the rows that changed go to it, the browser's
// own cursor shows where the system draws no pointer, and F12 saves the screen as a picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "device/screen.h"
#include "host/render/render_frame.h"

namespace riverlink::host::web {

// A colour as the canvas's RGBA word.
std::uint32_t canvasWord(device::Rgb6 c);

class CanvasFrames {
 public:
  // Puts the rows of `frame` that differ from what the canvas shows.
  void present(const render::IndexedFrame& frame);
  void showCursor(bool shown);

 private:
  std::vector<std::uint8_t> shownIndices_ = std::vector<std::uint8_t>(render::kMaxFramePixels);
  std::vector<std::uint32_t> rgba_ = std::vector<std::uint32_t>(render::kMaxFramePixels);
  render::FrameSize shownSize_;
  std::array<std::uint32_t, 256> shownTable_{};
  bool cursorShown_ = true;
};

// Offers the screen as it shows now as a PNG download.
void downloadScreenshot(const device::Screen& screen);

}  // namespace riverlink::host::web
