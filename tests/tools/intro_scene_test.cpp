// The painter of the opening pictures' scene files: what its shapes cover, and faults in a
// scene named by their line.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>

#include "make_intro_scene.h"

namespace riverlink {
namespace {

// No resources are given, so these scenes keep to commands that read no letter shapes, font or
// piece pictures.
tools::Scene paint(const std::string& text) {
  std::istringstream in(text);
  return tools::paintScene(in, "scene", {});
}

// Gives the fault's full text, or "no fault" when the scene paints, so a fault that goes missing
// shows up as a plain mismatch of strings.
std::string fault(const std::string& text) {
  try {
    paint(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no fault";
}

TEST(IntroSceneTest, AGradientRunsThroughItsColoursFromTopToBottom) {
  tools::Scene s = paint("size 320 200\ngradient 0 10 319 41  31-33 # three entries\n");
  auto at = [&](int x, int y) { return s.pixels[static_cast<std::size_t>(y) * 320 + x]; };
  // Rows 10 to 41, both included, since the rectangle's corners belong to it. A 0 in the set would
  // mean that a pixel was left unpainted.
  std::set<int> used(s.pixels.begin() + 10 * 320, s.pixels.begin() + 42 * 320);
  EXPECT_EQ(used, (std::set<int>{31, 32, 33}));
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(at(x, 10), 31);
    EXPECT_EQ(at(x, 41), 33);
    EXPECT_EQ(at(x, 9), 0) << "nothing above the rectangle";
  }
}

TEST(IntroSceneTest, PaletteRampsAndCentredText) {
  tools::Scene s = paint(
      "size 320 200\nramp 144 146  0 0 0  62 30 10\nentry 255 63 63 63\n"
      "text centre 0 1 255 \"II\"\n");
  // Entry 145 lies halfway from 144 to 146, so each component is half of 62, 30 and 10.
  EXPECT_EQ(s.palette[145], (device::Rgb6{31, 15, 5}));
  EXPECT_TRUE(s.paletteSet[146] && s.paletteSet[255] && !s.paletteSet[147]);
  int left = 320, right = -1;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 320; ++x)
      if (s.pixels[static_cast<std::size_t>(y) * 320 + x] == 255)
        left = std::min(left, x), right = std::max(right, x);
  // Two 8-pixel cells start at (320 - 16) / 2 = 152 and end at 167, whose middle is 159.5. The
  // tolerance allows for ink that is not centred in its cell.
  EXPECT_NEAR((left + right) / 2.0, 159.5, 2) << "the two letters sit in the middle";
}

TEST(IntroSceneTest, FaultsNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"box 0 0 1 1 1\n", "scene:1: the scene must start with its size"},
      {"size 100 100\n", "scene:1: a picture is 640 x 480 or 320 x 200"},
      {"size 640 480\nbox 0 0 9 9 16\n", "scene:2: colour 16 does not exist"},
      {"size 640 480\nbox 0 0 9\n", "scene:2: box takes 5 values"},
      {"size 320 200\nentry 4 64 0 0\n", "scene:2: a colour component is 0 to 63"},
      {"size 320 200\ngradient 0 0 9 9 40-300\n", "scene:2: no such colours 40-300"},
      {"size 320 200\n\ntext 0 0 1 1 \"open\n", "scene:3: a text without its closing quote"},
      {"size 320 200\nspiral 1 2 3\n", "scene:2: unknown command \"spiral\""},
      {"# nothing\n", "scene: an empty scene"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(fault(text), expected) << text;
}

}  // namespace
}  // namespace riverlink
