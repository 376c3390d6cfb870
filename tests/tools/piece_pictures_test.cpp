// The piece pictures the build draws: each must load as one 40 x 40 picture, and a player must be
// able to grab its piece anywhere on the disc, which the game decides by the colour under the
// pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/picture.h"

namespace {

using riverlink::device::PictureRecord;

constexpr int kPlayArea = 8, kWhite = 15, kSideOne = 4, kSideTwo = 9;

struct PieceFile {
  std::string name;
  int sideColour;
};

std::vector<PieceFile> allPieceFiles() {
  std::vector<PieceFile> files;
  for (char set : std::string("ABCD")) {
    for (int kind = 1; kind <= 7; ++kind) {
      files.push_back(
          {set + std::to_string(kind) + ".pic", set == 'A' || set == 'C' ? kSideOne : kSideTwo});
    }
  }
  return files;
}

std::vector<std::uint8_t> readBytes(const std::string& name) {
  std::ifstream in(std::filesystem::path(RIVERLINK_TEST_ASSET_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether each pixel lies off the piece.
std::vector<bool> playAreaOf(const PictureRecord& picture) {
  std::vector<bool> off;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) off.push_back(picture.colourAt(x, y) == kPlayArea);
  }
  return off;
}

}  // namespace

TEST(PiecePictures, EachIsOneDiscInItsSidesColoursAndAllShareOneOutline) {
  std::vector<bool> firstOutline;
  for (const PieceFile& file : allPieceFiles()) {
    SCOPED_TRACE(file.name);
    std::vector<std::uint8_t> bytes = readBytes(file.name);
    ASSERT_EQ(bytes.size(), 811u);
    EXPECT_EQ(bytes[5] | bytes[6] << 8, 804);
    auto picture = PictureRecord::parse(std::span<const std::uint8_t>(bytes).subspan(7));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), 40);
    ASSERT_EQ(picture->height(), 40);

    int sidePixels = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        int colour = picture->colourAt(x, y);
        if (colour == file.sideColour) ++sidePixels;
        ASSERT_TRUE(colour == kPlayArea || colour == kWhite || colour == file.sideColour)
            << "colour " << colour << " at " << x << "," << y;
      }
    }
    EXPECT_GE(sidePixels, 60);

    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 39}, {39, 39}}) {
      EXPECT_EQ(picture->colourAt(x, y), kPlayArea) << "corner " << x << "," << y;
    }
    // The middle and the four edge midpoints: the disc spans the square, so neighbours touch.
    for (auto [x, y] : {std::pair{19, 19}, {20, 20}, {0, 19}, {39, 20}, {19, 0}, {20, 39}}) {
      EXPECT_NE(picture->colourAt(x, y), kPlayArea) << "at " << x << "," << y;
    }

    // Character pieces and drawn pieces are grabbed alike.
    std::vector<bool> outline = playAreaOf(*picture);
    if (firstOutline.empty()) firstOutline = outline;
    EXPECT_EQ(outline, firstOutline);
  }
}
