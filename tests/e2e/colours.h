// The colours a window should show for the emulated screen's colours, worked out apart from the
// host's own code.
#pragma once

#include <cmath>
#include <cstdlib>

#include "device/screen.h"
#include "x_screen.h"

namespace riverlink::e2e {

inline Rgb shown(device::Rgb6 c) {
  auto eight = [](int six) { return static_cast<int>(std::lround(six * 255.0 / 63.0)); };
  return {eight(c.r), eight(c.g), eight(c.b)};
}

inline Rgb textColour(int index) {
  return shown(device::kDefaultPalette16[index]);
}

inline bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

}  // namespace riverlink::e2e
