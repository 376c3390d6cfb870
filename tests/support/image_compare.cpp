/*
 * Draws a screen into pixels at its native size and holds it against a reference PNG, where a
 * single differing pixel is a failure. A reference that cannot be read is written from the current
 * screen and the test still fails, so a new picture has to be looked at first. A mismatch leaves
 * the drawn picture beside the reference, and a later match removes it.
 */
#include "support/image_compare.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "host/render/png_file.h"
#include "host/render/render_frame.h"

namespace riverlink::testing {

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<host::render::Pixel> pixels;
};

// None both when the file cannot be opened and when its pixels cannot be decoded; the caller
// treats the two alike.
std::optional<Image> readPng(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words on a little-endian machine
  Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

}  // namespace

::testing::AssertionResult matchesGolden(const device::Screen& screen, const std::string& name) {
  auto size = host::render::nativeSize(screen);
  Image actual{size.width, size.height,
               std::vector<host::render::Pixel>(host::render::kMaxFramePixels)};
  host::render::renderFrame(screen, actual.pixels, true);
  // The buffer was sized for the largest frame; uncut, its length would differ from the
  // reference's and the vectors could not be equal.
  actual.pixels.resize(static_cast<std::size_t>(size.width) * size.height);

  std::filesystem::path reference = std::filesystem::path(RIVERLINK_GOLDEN_DIR) / (name + ".png");
  std::filesystem::path written = reference;
  // For "title" this turns title.png into title.actual.png in the same folder.
  written.replace_extension(".actual.png");
  auto expected = readPng(reference);
  if (!expected) {
    host::render::writePng(reference, actual.pixels, actual.width, actual.height);
    return ::testing::AssertionFailure()
           << "no reference image; wrote " << reference << ": look at it and commit it";
  }
  // The sizes are compared too, since a 2 by 3 and a 3 by 2 picture hold equally many pixels.
  if (expected->width == actual.width && expected->height == actual.height &&
      expected->pixels == actual.pixels) {
    std::filesystem::remove(written);
    return ::testing::AssertionSuccess();
  }
  host::render::writePng(written, actual.pixels, actual.width, actual.height);
  return ::testing::AssertionFailure()
         << "the screen differs from " << reference << "; wrote " << written;
}

}  // namespace riverlink::testing
