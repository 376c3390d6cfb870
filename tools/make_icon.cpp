// Draws the desktop icon from the game's own piece art: side one's general from the character
// set, scaled to each size of the icon theme, the play area around the disc made transparent.
#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/error_stop.h"
#include "device/files.h"
#include "device/image_file.h"
#include "device/picture.h"
#include "device/screen.h"
#include "host/render/pixel.h"

namespace {

namespace fs = std::filesystem;
using riverlink::device::PictureRecord;

constexpr int kPlayArea = 8;  // the colour around the disc in every piece picture
constexpr int kSamples = 8;   // per output pixel and axis, for smooth edges at any scale

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

// Each output pixel averages the picture over the square it covers, colours weighted by
// coverage so that the transparent surround does not darken the edge.
std::vector<std::uint8_t> scaled(const PictureRecord& picture, int size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  const auto& palette = riverlink::device::kDefaultPalette16;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgba sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          int px = (x * kSamples + sx) * picture.width() / (size * kSamples);
          int py = (y * kSamples + sy) * picture.height() / (size * kSamples);
          int colour = picture.colourAt(px, py);
          if (colour == kPlayArea) continue;
          auto c = palette[static_cast<std::size_t>(colour)];
          sum.r += riverlink::host::render::eightBit(c.r);
          sum.g += riverlink::host::render::eightBit(c.g);
          sum.b += riverlink::host::render::eightBit(c.b);
          sum.a += 1;
        }
      }
      auto* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      if (sum.a > 0) {
        out[0] = static_cast<std::uint8_t>(sum.r / sum.a + 0.5);
        out[1] = static_cast<std::uint8_t>(sum.g / sum.a + 0.5);
        out[2] = static_cast<std::uint8_t>(sum.b / sum.a + 0.5);
        out[3] = static_cast<std::uint8_t>(255 * sum.a / (kSamples * kSamples) + 0.5);
      }
    }
  }
  return rgba;
}

void writePng(const fs::path& file, const std::vector<std::uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr)) {
    throw std::runtime_error(file.string() + ": " + image.message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: make_icon PIECE_PICTURE ICON_THEME_DIR ICON_NAME SIZE...\n";
    return 2;
  }
  fs::path piece = argv[1], theme = argv[2];
  std::string name = argv[3];
  try {
    riverlink::device::Files files(piece.parent_path(), piece.parent_path(), {nullptr, nullptr});
    std::vector<std::uint8_t> record(PictureRecord::byteSize(64, 64));
    auto length = riverlink::device::loadImageFile(files, piece.filename().string(), record);
    auto picture = PictureRecord::parse(std::span(record).first(length));
    if (!picture || picture->width() <= 0 || picture->height() <= 0) {
      throw std::runtime_error(piece.string() + ": no picture record");
    }
    for (int i = 4; i < argc; ++i) {
      int size = std::stoi(argv[i]);
      fs::path folder = theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
      fs::create_directories(folder);
      writePng(folder / (name + ".png"), scaled(*picture, size), size);
    }
  } catch (const riverlink::device::ErrorStop& stop) {
    std::cerr << "make_icon: " << piece.string() << ": " << stop.text() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "make_icon: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
