// Builds the opening pictures from their scene files in assets/intro: the five strip files of
// the 640 x 480 picture, and the 256-colour picture with its palette file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/image_file.h"
#include "device/picture.h"
#include "intro/opening_picture_files.h"
#include "make_intro_scene.h"

namespace {

using namespace riverlink;
namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes = device::imageFileBytes(data);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error(file.string() + ": cannot be written");
}

// Each strip reaches down to the next one's top, or to the bottom of the screen.
void writeStrips(const tools::Scene& scene, const fs::path& output) {
  if (scene.width != 640 || scene.height != 480)
    throw std::runtime_error("the first picture is 640 x 480");
  for (std::size_t k = 0; k < intro::kStrips.size(); ++k) {
    const intro::Strip& strip = intro::kStrips[k];
    int bottom = k + 1 < intro::kStrips.size() ? intro::kStrips[k + 1].y : scene.height;
    int rows = bottom - strip.y;
    auto first = scene.pixels.begin() + static_cast<std::ptrdiff_t>(strip.y) * scene.width;
    std::vector<std::uint8_t> colours(first,
                                      first + static_cast<std::ptrdiff_t>(rows) * scene.width);
    std::vector<std::uint8_t> record = device::PictureRecord::encode(scene.width, rows, colours);
    if (record.size() > intro::kStripBufferBytes)
      throw std::runtime_error(std::string(strip.file) + " is too large for its buffer");
    writeFile(output / std::string(strip.file), record);
  }
}

// Only the entries the fade-in lights may be used, and each with a colour of its own.
void writeSecondPicture(const tools::Scene& scene, const fs::path& output) {
  if (scene.width != 320 || scene.height != 200)
    throw std::runtime_error("the second picture is 320 x 200");
  for (std::uint8_t index : scene.pixels) {
    if (!intro::isShownEntry(index))
      throw std::runtime_error("the second picture uses entry " + std::to_string(index) +
                               ", which is never shown");
    if (!scene.paletteSet[index])
      throw std::runtime_error("the second picture uses entry " + std::to_string(index) +
                               ", which has no colour");
  }
  writeFile(output / std::string(intro::kSecondPictureFile), scene.pixels);
  std::vector<std::uint8_t> palette;
  for (int i = 0; i < intro::kPaletteEntries; ++i) {
    const device::Rgb6& c = scene.palette[i];
    palette.insert(palette.end(), {c.r, c.g, c.b});
  }
  writeFile(output / std::string(intro::kPaletteFile), palette);  // the header is never read
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: make_intro OUTPUT_DIR CJK_FONT SCENE_DIR PIECE_DIR\n";
    return 2;
  }
  fs::path output = argv[1], scenes = argv[3];
  tools::SceneResources resources{scenes / "letters.txt", argv[2], argv[4]};
  try {
    fs::create_directories(output);
    writeStrips(tools::paintSceneFile(scenes / "first.txt", resources), output);
    writeSecondPicture(tools::paintSceneFile(scenes / "second.txt", resources), output);
  } catch (const std::exception& e) {
    std::cerr << "make_intro: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
