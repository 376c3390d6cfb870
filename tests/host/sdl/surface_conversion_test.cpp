// A frame of colour indices put into a 32-bit window surface: scaled while converting, bars
// around the 4:3 area, blended seams where the scale is not whole, and only changed rows.
#include "host/sdl/surface_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace riverlink {
namespace {

using host::sdl::RowBand;

constexpr std::uint32_t kBlack = 0xFF000000u;

// Index i shows as a pixel that names it: 0x00010203 * i plus opaque alpha.
host::sdl::SurfaceTable namingTable() {
  host::sdl::SurfaceTable table{};
  for (std::uint32_t i = 0; i < table.size(); ++i) table[i] = 0xFF000000u | (i * 0x00010203u);
  return table;
}

struct Surface {
  Surface(int w, int h, bool bytesAreChannels = true)
      : pixels(static_cast<std::size_t>(w) * h, 0x12345678u),
        target{pixels.data(), w, w, h, kBlack, bytesAreChannels} {}
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * target.pitch + x];
  }
  std::vector<std::uint32_t> pixels;
  host::sdl::SurfaceTarget target;
};

// A frame of its own indices, at first a pattern: rows of the 16 colours of most modes
// alternating with rows of all 256, which are looked up another way.
struct Frame {
  Frame(int w, int h) : indices(static_cast<std::size_t>(w) * h) {
    indexed.size = {w, h};
    for (int y = 0; y < h; ++y) {
      indexed.rows[static_cast<std::size_t>(y)] = &indices[static_cast<std::size_t>(y) * w];
      for (int x = 0; x < w; ++x) {
        set(x, y, static_cast<std::uint8_t>((x * 7 + y * 13) % (y % 2 ? 256 : 16)));
      }
    }
  }
  void set(int x, int y, std::uint8_t index) {
    indices[static_cast<std::size_t>(y) * indexed.size.width + x] = index;
  }
  std::uint8_t at(int x, int y) const {
    return indices[static_cast<std::size_t>(y) * indexed.size.width + x];
  }
  std::vector<std::uint8_t> indices;
  host::render::IndexedFrame indexed;
};

TEST(SurfaceConversionTest, WholeScalesPixelExactWithBlackBars) {
  const auto table = namingTable();
  struct Case {
    int width, height, scale, left, top;
  };
  const Case cases[] = {
      {640, 480, 1, 0, 0},
      {1920, 1440, 3, 0, 0},
      {1400, 1000, 2, 60, 20},
      {1280, 1024, 2, 0, 32},
  };
  for (const auto& c : cases) {
    Frame frame(640, 480);
    Surface surface(c.width, c.height);
    host::sdl::SurfaceConversion conversion;
    auto converted = conversion.convert(frame.indexed, table, surface.target);
    EXPECT_TRUE(converted.whole);
    const int areaWidth = 640 * c.scale, areaHeight = 480 * c.scale;
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int ax = x - c.left, ay = y - c.top;
        const bool inside = ax >= 0 && ay >= 0 && ax < areaWidth && ay < areaHeight;
        const std::uint32_t want = inside ? table[frame.at(ax / c.scale, ay / c.scale)] : kBlack;
        wrong += surface.at(x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
  }
}

// 640 x 400 text rows in a 480-row area: 1.2 area rows per source row. Area row 1 covers
// source rows 0.83 to 1.67: a sixth of row 0 and the rest of row 1.
TEST(SurfaceConversionTest, SeamsOfAFractionalScaleAreBlendedOrNearest) {
  host::sdl::SurfaceTable table{};
  table[1] = 0xFF000000u;  // black
  table[2] = 0xFFFFC800u;  // one channel of each size: full, part, none
  Frame frame(640, 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) frame.set(x, y, y == 0 ? 1 : 2);
  }
  Surface blended(640, 480);
  host::sdl::SurfaceConversion().convert(frame.indexed, table, blended.target);
  EXPECT_EQ(blended.at(5, 0), table[1]);
  // 205 / 256 of the second row: FF -> CC, C8 -> A0, alpha stays opaque.
  EXPECT_EQ(blended.at(5, 1), 0xFFCCA000u);
  EXPECT_EQ(blended.at(5, 2), table[2]);

  Surface nearest(640, 480, false);  // channels that are not whole bytes are never mixed
  host::sdl::SurfaceConversion().convert(frame.indexed, table, nearest.target);
  EXPECT_EQ(nearest.at(5, 0), table[1]);
  EXPECT_EQ(nearest.at(5, 1), table[2]);
}

TEST(SurfaceConversionTest, OnlyTheRowsThatChangedAreWrittenAgain) {
  const auto table = namingTable();
  host::sdl::SurfaceConversion conversion;
  Frame frame(640, 480);
  Surface surface(1920, 1440);
  ASSERT_TRUE(conversion.convert(frame.indexed, table, surface.target).whole);

  auto unchanged = conversion.convert(frame.indexed, table, surface.target);
  EXPECT_FALSE(unchanged.whole);
  EXPECT_TRUE(unchanged.bands.empty());

  frame.set(100, 10, 200);
  frame.set(5, 11, 201);
  frame.set(639, 479, 202);
  auto changed = conversion.convert(frame.indexed, table, surface.target);
  EXPECT_FALSE(changed.whole);
  EXPECT_EQ(changed.bands, (std::vector<RowBand>{{30, 6}, {1437, 3}}));
  EXPECT_EQ(surface.at(302, 32), table[200]);
  EXPECT_EQ(surface.at(1919, 1439), table[202]);

  // A palette change, another surface, or a surface that lost its contents: all again.
  auto recoloured = table;
  recoloured[7] = 0xFFFFFFFFu;
  EXPECT_TRUE(conversion.convert(frame.indexed, recoloured, surface.target).whole);
  Surface other(1920, 1440);
  EXPECT_TRUE(conversion.convert(frame.indexed, recoloured, other.target).whole);
  conversion.invalidate();
  EXPECT_TRUE(conversion.convert(frame.indexed, recoloured, other.target).whole);

  // Text rows in 480 area rows: source row 1 shows in area row 1, blended with row 0, and in
  // area row 2, blended with row 2.
  Frame text(640, 400);
  Surface window(640, 480);
  conversion.convert(text.indexed, table, window.target);
  text.set(0, 1, 255);
  EXPECT_EQ(conversion.convert(text.indexed, table, window.target).bands,
            (std::vector<RowBand>{{1, 2}}));
}

}  // namespace
}  // namespace riverlink
