// The 16-colour picture record: a width and a height word (little-endian), then per pixel row
// four plane strips of ceil(width / 8) bytes, the leftmost pixel in the most significant bit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace riverlink::device {

class PictureRecord {
 public:
  // A view of `bytes`, or nothing when they are too few for the width and height they give.
  static std::optional<PictureRecord> parse(std::span<const std::uint8_t> bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  int colourAt(int x, int y) const {
    const std::uint8_t* row = bytes_.data() + 4 + static_cast<std::size_t>(y) * 4 * stride_;
    int bit = 0x80 >> (x & 7), at = x >> 3, colour = 0;
    for (int plane = 0; plane < 4; ++plane) {
      if (row[plane * stride_ + at] & bit) colour |= 1 << plane;
    }
    return colour;
  }

  static std::size_t byteSize(int width, int height) {
    return 4 + static_cast<std::size_t>(height) * 4 * ((width + 7) / 8);
  }
  // The record of a picture given as colour indexes, row by row.
  static std::vector<std::uint8_t> encode(int width, int height,
                                          std::span<const std::uint8_t> colours);

 private:
  PictureRecord(std::span<const std::uint8_t> bytes, int width, int height)
      : bytes_(bytes), width_(width), height_(height), stride_((width + 7) / 8) {}
  std::span<const std::uint8_t> bytes_;
  int width_, height_, stride_;
};

}  // namespace riverlink::device
