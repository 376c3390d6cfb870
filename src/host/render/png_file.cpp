// libpng's simplified API does the writing; it reports errors through the image record instead
// of a long jump, which would skip C++ destructors.
#include "host/render/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace riverlink::render {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::vector<std::uint8_t> rgbBytes(std::span<const Pixel> pixels) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(pixels.size() * 3);
  for (Pixel p : pixels) {
    bytes.push_back(red(p));
    bytes.push_back(green(p));
    bytes.push_back(blue(p));
  }
  return bytes;
}

PngWritten failed(const std::filesystem::path& path, std::string_view reason) {
  return {false, "cannot write " + path.string() + ": " + std::string(reason)};
}

}  // namespace

PngWritten writePng(const std::filesystem::path& path, std::span<const Pixel> pixels, int width,
                    int height, IfExists ifExists) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) {
    return failed(path, "the frame is empty or smaller than its size");
  }
  // "x" opens only a file that does not exist yet, so a check and a write cannot race.
  File file(std::fopen(path.c_str(), ifExists == IfExists::fail ? "wbx" : "wb"));
  if (!file) return failed(path, std::strerror(errno));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  auto bytes = rgbBytes(pixels.first(static_cast<std::size_t>(width) * height));
  bool written = png_image_write_to_stdio(&image, file.get(), 0, bytes.data(), 0, nullptr) != 0;
  std::string reason = written ? "" : image.message;
  png_image_free(&image);
  if (std::fclose(file.release()) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  if (!written) {
    std::remove(path.c_str());
    return failed(path, reason);
  }
  return {true, {}};
}

}  // namespace riverlink::render
