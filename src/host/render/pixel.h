// The pixel of a presented frame: one 32-bit word 0xAARRGGBB (SDL's ARGB8888), always opaque.
#pragma once

#include <cstdint>

#include "device/screen.h"

namespace riverlink::host::render {

using Pixel = std::uint32_t;

constexpr Pixel packPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | static_cast<Pixel>(r) << 16 | static_cast<Pixel>(g) << 8 | b;
}

// The DAC's 6-bit component spread over 0 to 255, so that 63 is full white.
constexpr std::uint8_t eightBit(std::uint8_t sixBit) {
  return static_cast<std::uint8_t>((sixBit * 255 + 31) / 63);
}

constexpr Pixel pixelOf(device::Rgb6 c) {
  return packPixel(eightBit(c.r), eightBit(c.g), eightBit(c.b));
}

constexpr std::uint8_t red(Pixel p) {
  return static_cast<std::uint8_t>(p >> 16);
}
constexpr std::uint8_t green(Pixel p) {
  return static_cast<std::uint8_t>(p >> 8);
}
constexpr std::uint8_t blue(Pixel p) {
  return static_cast<std::uint8_t>(p);
}

}  // namespace riverlink::host::render
