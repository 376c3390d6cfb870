/*
 * Lists the PNG files directly inside a folder, in no particular order, and decodes one into RGB
 * pixels through libpng's simplified read API.
 */
#include "screenshot_files.h"

#include <png.h>

#include <cstdint>

namespace riverlink::e2e {

std::vector<std::filesystem::path> pngFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  return files;
}

Capture readPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Must be set between the two libpng calls, since the buffer size follows from it: 2 x 2 pixels
  // take 12 bytes, with no row padding.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
  Capture capture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    capture.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
  }
  return capture;
}

}  // namespace riverlink::e2e
