// The opening pictures the build paints, checked against what the system can show: strips that
// fit their buffers and the screen and leave no row uncovered, and a second picture that uses
// only the entries its fade-in lights, with a palette the fade-in can set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "device/image_file.h"
#include "device/picture.h"
#include "intro/opening_picture_files.h"

namespace riverlink {
namespace {

std::vector<std::uint8_t> readBytes(std::string_view name) {
  std::ifstream in(std::filesystem::path(RIVERLINK_TEST_ASSET_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The data of an image file whose length field matches what follows its header.
std::vector<std::uint8_t> imageData(std::string_view name) {
  std::vector<std::uint8_t> file = readBytes(name);
  if (file.size() < device::kImageHeaderSize) {
    ADD_FAILURE() << name << " has no header";
    return {};
  }
  std::size_t length = file[5] | file[6] << 8;
  EXPECT_EQ(length, file.size() - device::kImageHeaderSize) << name;
  return {file.begin() + device::kImageHeaderSize, file.end()};
}

TEST(IntroPicturesTest, TheStripsFitTheirBuffersAndTheScreenAndCoverIt) {
  std::vector<bool> covered(480, false);
  for (const intro::Strip& strip : intro::kStrips) {
    std::vector<std::uint8_t> data = imageData(strip.file);
    EXPECT_LE(data.size(), intro::kStripBufferBytes) << strip.file;
    auto record = device::PictureRecord::parse(data);
    ASSERT_TRUE(record) << strip.file;
    EXPECT_EQ(device::PictureRecord::byteSize(record->width(), record->height()), data.size());
    EXPECT_EQ(record->width(), 640) << strip.file;
    EXPECT_LE(record->height(), 102) << strip.file;
    EXPECT_LE(strip.y + record->height(), 480) << strip.file;
    for (int y = strip.y; y < std::min(480, strip.y + record->height()); ++y) covered[y] = true;
  }
  EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << "rows no strip covers";
}

TEST(IntroPicturesTest, TheSecondPictureUsesOnlyEntriesTheFadeInLights) {
  std::vector<std::uint8_t> pixels = imageData(intro::kSecondPictureFile);
  EXPECT_EQ(pixels.size(), 64000u);
  std::vector<int> uses(256, 0);
  for (std::uint8_t index : pixels) ++uses[index];
  for (int i = 0; i < 256; ++i) {
    if (!intro::isShownEntry(i)) {
      EXPECT_EQ(uses[i], 0) << "entry " << i << " is never lit";
    }
  }
  // The seven entries lit one per tick each show something.
  for (int i : intro::kFirstRamp) EXPECT_GT(uses[i], 0) << "entry " << i;
}

TEST(IntroPicturesTest, ThePaletteFileHoldsEveryEntryWithinRange) {
  std::vector<std::uint8_t> file = readBytes(intro::kPaletteFile);
  ASSERT_EQ(file.size(), intro::kPaletteHeaderBytes + 3 * intro::kPaletteEntries);
  for (std::size_t at = intro::kPaletteHeaderBytes; at < file.size(); ++at) {
    EXPECT_LE(file[at], 63) << "entry " << (at - intro::kPaletteHeaderBytes) / 3;
  }
}

}  // namespace
}  // namespace riverlink
