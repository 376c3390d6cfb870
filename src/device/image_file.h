// Image files: a 7-byte header (tag, segment, offset, little-endian data length) and then the
// data, copied straight into the buffer the caller names.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "device/files.h"

namespace riverlink::device {

inline constexpr std::size_t kImageHeaderSize = 7;

// Copies the data of the image file `name` into `destination` and returns its length. A missing
// file stops with "File not found"; a file shorter than its header says, or one whose data would
// not fit the destination, with "Bad file mode" (a short file's bytes are copied first).
std::size_t loadImageFile(const Files& files, std::string_view name,
                          std::span<std::uint8_t> destination);

// The image file holding `data` (tag 0xFD, the memory address fields zero).
std::vector<std::uint8_t> imageFileBytes(std::span<const std::uint8_t> data);

}  // namespace riverlink::device
