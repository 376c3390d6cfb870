// Where the emulated screen sits in the window: a 4:3 area, the 640 x 480 mode at a whole-number
// scale whenever that fits, centred with black bars around it.
#pragma once

#include "host/render/render_frame.h"

namespace riverlink::host::sdl {

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Area&, const Area&) = default;
};

inline constexpr int kMaxDefaultScale = 3;

// The largest whole-number scale of 640 x 480 that fits the desktop, 1 to kMaxDefaultScale.
int defaultScale(int usableWidth, int usableHeight);

Area screenArea(int outputWidth, int outputHeight);

// A point of the renderer's output, in its own pixels (on a high-density display there are more
// of those than window coordinates); fractional, so a pixel's centre can be named.
struct OutputPoint {
  double x = 0, y = 0;
  friend bool operator==(const OutputPoint&, const OutputPoint&) = default;
};

struct ScreenPixel {
  int x = 0, y = 0;
  friend bool operator==(const ScreenPixel&, const ScreenPixel&) = default;
};

// The pixel of the 640 x 480 screen under an output point, whatever the mode shown: the mouse
// speaks in those pixels. Beyond the area it names the pixel the screen would have there, off
// the screen, for the pointer range to hold at the nearest edge.
ScreenPixel screenPixelAt(const Area& area, OutputPoint point);
// The centre of a screen pixel on the output: where the mouse goes when the system moves it.
OutputPoint outputPointOf(const Area& area, ScreenPixel pixel);

// A frame that does not fill the area by a whole number is first stretched (nearest) to this
// size, the smallest whole multiple at least as large as the area, and then smoothed down; so
// every source pixel keeps sharp edges and only the seams blend.
host::render::FrameSize sharpSize(host::render::FrameSize native, const Area& area);

}  // namespace riverlink::host::sdl
