// Rows of colour indices turned into 32-bit pixels by table look-up, each pixel written
// `repeat` times side by side. Sixteen or thirty-two pixels at a time where the processor
// allows it and the indices are below 16, as in every mode but the 320 x 200 one.
#pragma once

#include <array>
#include <cstdint>

namespace riverlink::host::sdl {

class RowLookup {
 public:
  using Table = std::array<std::uint32_t, 256>;

  // The table must outlive the look-up; made once a frame.
  explicit RowLookup(const Table& table);

  void row(const std::uint8_t* source, int width, int repeat, std::uint32_t* out) const;
  const Table& table() const { return table_; }

 private:
  const Table& table_;
  // Byte b of the first 16 table entries, for looking up sixteen indices at once.
  alignas(16) std::uint8_t planes_[4][16];
};

}  // namespace riverlink::host::sdl
