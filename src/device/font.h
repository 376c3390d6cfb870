// The 8 x 16 glyphs of code page 437, generated at build time: 16 bytes per text byte, one per
// pixel row from the top, the leftmost pixel in the most significant bit.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace riverlink::device {

extern const std::array<std::uint8_t, 256 * 16> kFont8x16;

inline std::span<const std::uint8_t, 16> glyph8x16(std::uint8_t byte) {
  return std::span<const std::uint8_t, 16>(kFont8x16.data() + byte * 16, 16);
}

// Row r (0 to 7) of the 8 x 8 glyph used by the 200-line modes: two rows of the 8 x 16 glyph
// merged, so thin strokes survive the halving.
inline std::uint8_t glyph8x8Row(std::uint8_t byte, int r) {
  auto g = glyph8x16(byte);
  return static_cast<std::uint8_t>(g[2 * r] | g[2 * r + 1]);
}

}  // namespace riverlink::device
