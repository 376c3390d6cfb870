// Reading and writing the 16-colour picture record.
#include "device/picture.h"

namespace riverlink::device {

std::optional<PictureRecord> PictureRecord::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  int width = bytes[0] | bytes[1] << 8;
  int height = bytes[2] | bytes[3] << 8;
  // Bytes beyond the picture are accepted. The record keeps only a view, so the caller's bytes
  // must outlive it.
  if (byteSize(width, height) > bytes.size()) return std::nullopt;
  return PictureRecord(bytes, width, height);
}

std::vector<std::uint8_t> PictureRecord::encode(int width, int height,
                                                std::span<const std::uint8_t> colours) {
  // The zero fill matters: the loops below only set bits and never clear them.
  std::vector<std::uint8_t> out(byteSize(width, height), 0);
  out[0] = static_cast<std::uint8_t>(width & 0xFF);
  out[1] = static_cast<std::uint8_t>(width >> 8);
  out[2] = static_cast<std::uint8_t>(height & 0xFF);
  out[3] = static_cast<std::uint8_t>(height >> 8);
  // A width of 10 gives strips of 2 bytes. Pixel x = 9 with colour 5 then sets bit 0x40 in the
  // second byte of strips 0 and 2.
  std::size_t stride = (width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + 4 + y * 4 * stride;
    for (int x = 0; x < width; ++x) {
      // The caller must supply at least width * height colours; only the low four bits of each are
      // stored.
      int colour = colours[static_cast<std::size_t>(y) * width + x];
      for (int plane = 0; plane < 4; ++plane) {
        if (colour & (1 << plane))
          row[plane * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return out;
}

}  // namespace riverlink::device
