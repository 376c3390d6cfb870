// The opening pictures in the real program's window: pictures dropped into the --dir folder
// replace the installed ones, its seven pieces light one after another as the fade-in
// runs, and after the keys the title follows.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "child_process.h"
#include "colours.h"
#include "device/image_file.h"
#include "device/picture.h"
#include "program_window.h"
#include "support/headless_pc.h"
#include "xdotool.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using e2e::Capture;

constexpr int kFirstEntry = 225, kKinds = 7;
constexpr int kNeverShown = 100;

// Seven bands of the first ramp's entries on a ground of an entry that is never shown.
std::vector<std::uint8_t> bandPicture() {
  std::vector<std::uint8_t> pixels(320 * 200, kNeverShown);
  for (int y = 60; y < 140; ++y)
    for (int k = 0; k < kKinds; ++k)
      for (int x = 20 + 40 * k; x < 50 + 40 * k; ++x)
        pixels[y * 320 + x] = static_cast<std::uint8_t>(kFirstEntry + k);
  return device::imageFileBytes(pixels);
}

std::vector<std::uint8_t> whitePalette() {
  std::vector<std::uint8_t> entries(768, 0);
  for (int k = 0; k < kKinds; ++k)
    for (int c = 0; c < 3; ++c) entries[3 * (kFirstEntry + k) + c] = 63;
  for (int c = 0; c < 3; ++c) entries[3 * kNeverShown + c] = 63;  // never lit all the same
  return device::imageFileBytes(entries);
}

// A first picture all in one colour, so that a capture can tell it from the second.
constexpr int kFirstPictureColour = 2;

std::vector<std::uint8_t> stripFile(int height) {
  std::vector<std::uint8_t> colours(640 * static_cast<std::size_t>(height), kFirstPictureColour);
  return device::imageFileBytes(device::PictureRecord::encode(640, height, colours));
}

// Which bands show lit, one bit each; -1 when the ground is lit, which must never happen;
// nothing while the first picture is still shown.
std::optional<int> litBands(const Capture& c) {
  if (c.width != 640 || c.height != 480) return std::nullopt;
  if (c.at(20, 240) == e2e::textColour(kFirstPictureColour)) return std::nullopt;
  if (c.at(20, 240) != e2e::Rgb{}) return -1;
  int bits = 0;
  for (int k = 0; k < kKinds; ++k) {
    // Picture column 35 + 40k, row 100, on the 640 x 480 area of the window.
    if (c.at(2 * (35 + 40 * k), 240) != e2e::Rgb{}) bits |= 1 << k;
  }
  return bits;
}

TEST(ProgramOpeningTest, TheFadeInLightsThePiecesInOrderAndTheTitleFollows) {
  testing::TempFolder dir;
  for (const char* name : {"a.pic", "b.pic", "c.pic", "d.pic"}) dir.write(name, stripFile(100));
  dir.write("e.pic", stripFile(80));
  dir.write("zirazo.pic", bandPicture());
  dir.write("zirazo.pal", whitePalette());
  e2e::ChildProcess program(RIVERLINK_PROGRAM,
                            {"--dir", dir.path().string(), "--scale", "1", "--mute", "--no-port-mapping"});
  e2e::ProgramWindow w;
  ASSERT_TRUE(w.waitFor(
      [](const Capture& c) { return e2e::shows(c, e2e::textColour(kFirstPictureColour)); },
      "the first picture"));
  w.focus();
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(e2e::xdotool("key space"), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(e2e::xdotool("key space"), 0);

  std::vector<int> seen;
  for (auto end = std::chrono::steady_clock::now() + 3s;
       std::chrono::steady_clock::now() < end && (seen.empty() || seen.back() != 0x7F);) {
    auto bits = litBands(w.capture());
    if (bits && (seen.empty() || seen.back() != *bits)) seen.push_back(*bits);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 0x7F) << "all seven pieces lit at the end";
  bool partial = false;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    int bits = seen[i];
    ASSERT_GE(bits, 0) << "an entry that is never shown was lit";
    EXPECT_EQ(bits & (bits + 1), 0) << "the pieces light from the first on, seen " << bits;
    if (i > 0) {
      EXPECT_GE(bits, seen[i - 1]) << "a lit piece went dark";
    }
    partial |= bits != 0 && bits != 0x7F;
  }
  EXPECT_TRUE(partial) << "no capture caught the fade-in between its first and last step";

  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(e2e::xdotool("key space"), 0);
  ASSERT_TRUE(
      w.waitFor([](const Capture& c) { return e2e::shows(c, e2e::textColour(9)); }, "the title"));
  ASSERT_EQ(e2e::xdotool("key t sleep 0.3 key 4"), 0);
  EXPECT_EQ(program.waitForExit(10s), 0);
}

}  // namespace
}  // namespace riverlink
