// Palette entries: the value layout, the range checks and the defaults of each mode.
#include <gtest/gtest.h>

#include "device/error_stop.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::ErrorStop;
using device::Rgb6;
using device::ScreenMode;

TEST(PaletteTest, EntriesTakeBlueGreenRedValues) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  screen.setScreenMode(ScreenMode::colour640x480);
  EXPECT_EQ(screen.palette()[6], (Rgb6{42, 21, 0}));
  // 4144959 is 63 + 63 * 256 + 63 * 65536, the highest level in all three parts.
  screen.setPaletteEntry(3, 4144959);
  EXPECT_EQ(screen.palette()[3], (Rgb6{63, 63, 63}));
  // Red is the lowest byte, green counts in steps of 256 and blue in steps of 65536, while Rgb6
  // lists red first.
  screen.setPaletteEntry(3, 1 + 2 * 256 + 3 * 65536);
  EXPECT_EQ(screen.palette()[3], (Rgb6{1, 2, 3}));
  screen.setPaletteEntry(3, -1);  // leaves the entry as it was
  EXPECT_EQ(screen.palette()[3], (Rgb6{1, 2, 3}));
  screen.restorePalette();
  EXPECT_EQ(screen.palette()[3], (Rgb6{0, 42, 42}));
}

TEST(PaletteTest, OutOfRangeEntriesStop) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  screen.setScreenMode(ScreenMode::colour640x480);
  // The first three values put 64, one above the highest level, into red, green and blue in turn.
  // -2 shows that -1 is the only negative value let through.
  for (std::int32_t value : {64, 64 * 256, 64 * 65536, -2}) {
    EXPECT_THROW(screen.setPaletteEntry(1, value), ErrorStop) << value;
  }
  // The 640x480 mode has 16 entries, 0 to 15, and the 320x200 mode has 256, so the same check
  // depends on the current mode.
  EXPECT_THROW(screen.setPaletteEntry(16, 0), ErrorStop);
  screen.setScreenMode(ScreenMode::colour320x200);
  EXPECT_NO_THROW(screen.setPaletteEntry(255, 63));
  EXPECT_THROW(screen.setPaletteEntry(256, 0), ErrorStop);
}

TEST(PaletteTest, ChangesShowAsNewVersionsOnlyWhenSomethingChanged) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  screen.setScreenMode(ScreenMode::colour640x480);
  auto version = screen.version();
  // 10752 is 42 * 256, green at level 42, which entry 2 holds already. Writing an equal value must
  // not count as a change, and neither must restoring a palette that is still the default.
  screen.setPaletteEntry(2, 10752);  // already the default
  screen.restorePalette();
  EXPECT_EQ(screen.version(), version);
  screen.setPaletteEntry(2, 0);
  EXPECT_NE(screen.version(), version);
}

TEST(PaletteTest, ModeSwitchRestoresTheDefaultPalette) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  screen.setScreenMode(ScreenMode::colour640x480);
  screen.setPaletteEntry(15, 0);
  screen.setScreenMode(ScreenMode::colour640x480);  // no switch: the change stays
  EXPECT_EQ(screen.palette()[15], (Rgb6{0, 0, 0}));
  screen.setScreenMode(ScreenMode::text80x25);
  // Going through text mode makes this a real switch, which is what brings the defaults back.
  screen.setScreenMode(ScreenMode::colour640x480);
  EXPECT_EQ(screen.palette()[15], (Rgb6{63, 63, 63}));
}

}  // namespace
}  // namespace riverlink
