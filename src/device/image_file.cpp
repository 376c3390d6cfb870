/*
 * Reads and builds image files, a small header followed by raw data. Loading finds the file
 * through Files, checks the header's length against the caller's buffer and only then reads the
 * data; the builder lays out the same header for data in memory.
 */
#include "device/image_file.h"

#include <algorithm>
#include <fstream>

#include "device/error_stop.h"

namespace riverlink::device {

std::size_t loadImageFile(const Files& files, std::string_view name,
                          std::span<std::uint8_t> destination) {
  constexpr std::string_view op = "loadImageFile";
  auto path = files.findForReading(name);
  std::ifstream in;
  if (path) in.open(*path, std::ios::binary);
  // A stream that was never opened still tests as good, so the missing path needs its own check.
  if (!path || !in) errorStop(errors::kFileNotFound, op);

  std::uint8_t header[kImageHeaderSize];
  in.read(reinterpret_cast<char*>(header), kImageHeaderSize);
  if (in.gcount() != kImageHeaderSize) errorStop(errors::kBadFileMode, op);
  // Low byte first: 0x80 and 0x3E give 0x3E80, 16000 bytes. Two bytes cannot claim more than
  // 65535.
  std::size_t length = header[5] | header[6] << 8;
  // Nothing may land beyond the buffer: a file that claims more than it can hold is refused.
  if (length > destination.size()) errorStop(errors::kBadFileMode, op);

  in.read(reinterpret_cast<char*>(destination.data()), static_cast<std::streamsize>(length));
  if (static_cast<std::size_t>(in.gcount()) != length) errorStop(errors::kBadFileMode, op);
  return length;
}

std::vector<std::uint8_t> imageFileBytes(std::span<const std::uint8_t> data) {
  // Zero filled, so header bytes 1 to 4 need no assignment.
  std::vector<std::uint8_t> file(kImageHeaderSize + data.size(), 0);
  file[0] = 0xFD;
  file[5] = static_cast<std::uint8_t>(data.size() & 0xFF);
  file[6] = static_cast<std::uint8_t>(data.size() >> 8 & 0xFF);
  std::copy(data.begin(), data.end(), file.begin() + kImageHeaderSize);
  return file;
}

}  // namespace riverlink::device
