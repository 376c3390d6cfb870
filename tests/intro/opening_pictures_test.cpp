// The opening pictures on the headless host, from small fixture files: the strip picture shown
// whole at once, the key waits, the fade-in and fade-out by palette, and damaged files.
#include "intro/opening_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "device/error_stop.h"
#include "device/image_file.h"
#include "device/picture.h"
#include "device/run_system.h"
#include "flow/start_system.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::ScreenMode;
using host::headless::ToneRecord;
using testing::stopText;

std::vector<std::uint8_t> stripFile(int width, int height, std::uint8_t colour) {
  std::vector<std::uint8_t> colours(static_cast<std::size_t>(width) * height, colour);
  return device::imageFileBytes(device::PictureRecord::encode(width, height, colours));
}

// Strips of colours 1, 2, 3, 5 and 6; the first is two rows taller and reaches under the second.
void writeStrips(const testing::TempFolder& folder) {
  folder.write("a.pic", stripFile(640, 102, 1));
  folder.write("b.pic", stripFile(640, 100, 2));
  folder.write("c.pic", stripFile(640, 100, 3));
  folder.write("d.pic", stripFile(640, 100, 5));
  folder.write("e.pic", stripFile(640, 80, 6));
}

// Every pixel's index is its offset modulo 256, so every entry (100 included) is used.
std::vector<std::uint8_t> secondPictureFile() {
  std::vector<std::uint8_t> pixels(64000);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
  return device::imageFileBytes(pixels);
}

// Every entry of the file is a colour of its own, none of them black.
device::Rgb6 fileColour(int i) {
  return {static_cast<std::uint8_t>(1 + i % 63), static_cast<std::uint8_t>(63 - i % 63), 10};
}

std::vector<std::uint8_t> paletteFile() {
  std::vector<std::uint8_t> bytes = {'p', 'a', 'l', 'e', 't', 't', 'e'};
  for (int i = 0; i < 256; ++i) {
    device::Rgb6 c = fileColour(i);
    bytes.insert(bytes.end(), {c.r, c.g, c.b});
  }
  return bytes;
}

struct Opening : testing::HeadlessPc {
  Opening() {
    writeStrips(assets);
    assets.write("zirazo.pic", secondPictureFile());
    assets.write("zirazo.pal", paletteFile());
  }
  // The entries that are not black at this moment.
  std::set<int> lit() const {
    std::set<int> out;
    auto palette = pc.screen.palette();
    for (int i = 0; i < static_cast<int>(palette.size()); ++i)
      if (palette[i] != device::Rgb6{}) out.insert(i);
    return out;
  }
  bool black() const {
    auto palette = pc.screen.palette();
    return std::all_of(palette.begin(), palette.end(),
                       [](device::Rgb6 c) { return c == device::Rgb6{}; });
  }
  // Runs the start of the system until the script runs out (or it stops).
  void start() {
    try {
      flow::startSystem(pc);
    } catch (const host::headless::ScriptEnded&) {
    }
  }
};

// The tones as (start tick, frequency, length), the ticks rounded to whole ones.
std::vector<std::array<long, 3>> tones(const host::headless::HeadlessHost& host) {
  std::vector<std::array<long, 3>> out;
  for (const ToneRecord& t : host.tones())
    out.push_back({std::lround(t.startTick), t.hz, std::lround(t.lengthTicks)});
  return out;
}

std::set<int> shownEntries() {
  std::set<int> out;
  for (int i = 0; i < 256; ++i)
    if (intro::isShownEntry(i)) out.insert(i);
  return out;
}

TEST(OpeningPicturesTest, TheFirstPictureAppearsWholeWhenItsLastStripIsPut) {
  Opening o;
  intro::showFirstPicture(o.pc);
  EXPECT_EQ(o.pc.screen.mode(), ScreenMode::colour640x480);
  EXPECT_TRUE(std::equal(o.pc.screen.palette().begin(), o.pc.screen.palette().end(),
                         device::kDefaultPalette16.begin()));
  const std::pair<int, int> rowColours[] = {{0, 1},   {99, 1},  {100, 2}, {101, 2}, {199, 2},
                                            {200, 3}, {300, 5}, {399, 5}, {400, 6}, {479, 6}};
  for (auto [y, colour] : rowColours) {
    EXPECT_EQ(o.pc.screen.readPixel(0, y), colour) << y;
    EXPECT_EQ(o.pc.screen.readPixel(639, y), colour) << y;
  }

  // The last strip refused: the four before it are drawn, but nothing of them can be seen.
  Opening cut;
  cut.dir.write("e.pic", stripFile(640, 81, 6));
  EXPECT_EQ(stopText([&] { intro::showFirstPicture(cut.pc); }), "Illegal function call");
  EXPECT_EQ(cut.pc.screen.readPixel(0, 399), 5);
  EXPECT_TRUE(cut.black());
}

TEST(OpeningPicturesTest, KeysTypedWhileTheFirstPictureIsBuiltAreDiscarded) {
  // Two keys typed at once, then one key a tick later: the typed ones are flushed, the later
  // one is the start's key, and the second picture still waits for its own.
  Opening o;
  o.host.key("x").key("y").key(" ", 1);
  o.start();
  EXPECT_EQ(o.pc.screen.mode(), ScreenMode::colour640x480);
  EXPECT_FALSE(o.pc.keyboard.hasKey());

  // The next key after that one brings the second picture in.
  Opening moved;
  moved.host.key("x").key(" ", 1).key(" ", 1);
  moved.start();
  EXPECT_EQ(moved.pc.screen.mode(), ScreenMode::colour320x200);
}

TEST(OpeningPicturesTest, TheFadeInLightsTheFirstRampOneEntryPerTickThenTheRest) {
  Opening o;
  std::vector<std::set<int>> seen;
  auto look = [&](device::Pc&) { seen.push_back(o.lit()); };
  // The fade-in starts with the key at tick 2; a look halfway through each tick after it.
  o.host.key(" ", 1).key(" ", 1);
  for (int tick = 0; tick < 8; ++tick) o.host.then(look, tick == 0 ? 0.5 : 1);
  o.start();

  std::set<int> ramp;
  for (int k = 0; k < 7; ++k) {
    ramp.insert(225 + k);
    EXPECT_EQ(seen[k], ramp) << "tick " << 2 + k;
  }
  EXPECT_EQ(seen[7], shownEntries());
  for (int i : shownEntries()) EXPECT_EQ(o.pc.screen.palette()[i], fileColour(i)) << i;
  EXPECT_EQ(o.pc.screen.palette()[100], device::Rgb6{}) << "pixels of entry 100 stay black";
  // The tone of the second key wait, sounded as the fade-in ends.
  EXPECT_EQ(tones(o.host), (std::vector<std::array<long, 3>>{{9, 12000, 1}}));
}

TEST(OpeningPicturesTest, KeysTypedDuringTheFadeInAreDiscardedAndTheFadeOutTakesNoTime) {
  Opening o;
  o.host.key(" ", 1).key(" ", 1).key("z", 3);                     // "z" during the fade-in
  o.host.key(" ", 10);                                            // at tick 15, long after it
  o.host.then([](device::Pc& pc) { pc.keyboard.pushKey("q"); });  // typed with it
  intro::showFirstPicture(o.pc);
  o.pc.keyboard.flushKeyboard();
  o.pc.keyboard.waitKey();
  intro::showSecondPicture(o.pc);

  EXPECT_NEAR(o.host.tickNow(), 15, 1e-6) << "the fade-out has no waits";
  EXPECT_TRUE(o.black());
  EXPECT_EQ(o.pc.screen.mode(), ScreenMode::colour320x200);
  EXPECT_EQ(o.pc.screen.pixels()[231], 231) << "the pixels stay, unseen";
  EXPECT_EQ(tones(o.host), (std::vector<std::array<long, 3>>{{9, 12000, 1}, {15, 12000, 1}}));
  EXPECT_FALSE(o.pc.keyboard.hasKey()) << "the last flush leaves no key behind";
}

TEST(OpeningPicturesTest, APaletteFileStopsAtItsFirstMissingByte) {
  struct Case {
    std::size_t size;
    const char* stop;
  };
  const Case cases[] = {{775, "no stop"},
                        {774, "Illegal function call"},  // the blue of entry 255
                        {7, "Illegal function call"},
                        {0, "Illegal function call"}};
  for (const Case& c : cases) {
    Opening o;
    auto bytes = paletteFile();
    bytes.resize(c.size);
    o.dir.write("zirazo.pal", bytes);
    o.host.key(" ", 1).key(" ", 1);  // a second picture that runs to its key wait
    std::string stop = stopText([&] {
      try {
        intro::showSecondPicture(o.pc);
      } catch (const host::headless::ScriptEnded&) {
      }
    });
    EXPECT_EQ(stop, c.stop) << c.size;
    if (c.size == 775) {
      EXPECT_EQ(o.pc.screen.palette()[255], fileColour(255));
    } else {
      EXPECT_EQ(o.host.tickNow(), 0) << "stopped while reading, before any key: " << c.size;
    }
  }
}

TEST(OpeningPicturesTest, AComponentAboveSixtyThreeStopsOnlyWhereItIsShown) {
  struct Case {
    int entry;
    const char* stop;
  };
  for (const Case& c : {Case{1, "no stop"}, Case{4, "Illegal function call"},
                        Case{225, "Illegal function call"}, Case{100, "no stop"}}) {
    Opening o;
    auto bytes = paletteFile();
    bytes[7 + 3 * c.entry + 1] = 64;  // its green
    o.dir.write("zirazo.pal", bytes);
    o.host.key(" ", 1);
    std::string stop = stopText([&] {
      try {
        intro::showSecondPicture(o.pc);
      } catch (const host::headless::ScriptEnded&) {
      }
    });
    EXPECT_EQ(stop, c.stop) << c.entry;
  }

  // Entry 4 stops at its own step: entry 0 before it is lit, entry 23 after it is not.
  Opening o;
  auto bytes = paletteFile();
  bytes[7 + 3 * 4] = 64;
  o.dir.write("zirazo.pal", bytes);
  o.host.key(" ", 1);
  stopText([&] { intro::showSecondPicture(o.pc); });
  EXPECT_EQ(o.pc.screen.palette()[0], fileColour(0));
  EXPECT_EQ(o.pc.screen.palette()[23], device::Rgb6{});
  EXPECT_NEAR(o.host.tickNow(), 8, 1e-6) << "after the first ramp's waits";
}

TEST(OpeningPicturesTest, DamagedPictureFilesStopTheSystem) {
  auto withLength = [](std::vector<std::uint8_t> file, std::size_t length) {
    file[5] = static_cast<std::uint8_t>(length & 0xFF);
    file[6] = static_cast<std::uint8_t>(length >> 8);
    return file;
  };
  auto cutTo = [](std::vector<std::uint8_t> file, std::size_t size) {
    file.resize(size);
    return file;
  };
  auto strip = stripFile(640, 100, 7);
  // A record that says 640 x 100 while its file holds the data of 50 rows.
  auto rowsMissing = stripFile(640, 50, 7);
  rowsMissing[7 + 2] = 100;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* stop;
  };
  const Case cases[] = {
      {"b.pic", cutTo(strip, 6), "Bad file mode"},                // no whole header
      {"b.pic", cutTo(strip, 1000), "Bad file mode"},             // length past the end
      {"b.pic", stripFile(640, 103, 7), "Bad file mode"},         // larger than 32768
      {"b.pic", withLength(strip, 40000), "Bad file mode"},       // says it is
      {"b.pic", rowsMissing, "Bad file mode"},                    // rows not in the file
      {"b.pic", cutTo(strip, 7 + 3), "Bad file mode"},            // not even a size
      {"e.pic", stripFile(640, 81, 7), "Illegal function call"},  // below the screen
      {"c.pic", stripFile(648, 10, 7), "Illegal function call"},  // wider than it
      {"zirazo.pic", cutTo(secondPictureFile(), 5000), "Bad file mode"},
      {"zirazo.pic", withLength(cutTo(secondPictureFile(), 7), 65535), "Bad file mode"},
      {"zirazo.pic", device::imageFileBytes(std::vector<std::uint8_t>(64001, 4)), "Bad file mode"},
  };
  for (const Case& c : cases) {
    Opening o;
    o.dir.write(c.name, c.bytes);  // a file in the user's folder replaces the installed one
    o.host.key(" ", 1).key(" ", 1);
    EXPECT_EQ(stopText([&] { o.start(); }), c.stop) << c.name << " of " << c.bytes.size();
  }

  for (const char* name : {"a.pic", "e.pic", "zirazo.pic", "zirazo.pal"}) {
    Opening o;
    std::filesystem::remove(o.assets.path() / name);
    o.host.key(" ", 1).key(" ", 1);
    EXPECT_EQ(stopText([&] { o.start(); }), "File not found") << name;
  }
}

TEST(OpeningPicturesTest, TheErrorReportIsReadableOverABlackedOutPalette) {
  Opening o;
  o.dir.write("e.pic", stripFile(640, 100, 6));
  bool readable = false;
  o.host.then(
      [&](device::Pc& pc) {
        readable = testing::graphicsTextAt(pc.screen, 2, 1, 21) == "Illegal function call" &&
                   pc.screen.palette()[15] == device::kDefaultPalette16[15];
      },
      1);
  o.host.key(" ", 10);  // after the report's pause
  EXPECT_EQ(device::runSystem(o.pc, [&] { flow::startSystem(o.pc); }), 1);
  EXPECT_TRUE(readable);
}

}  // namespace
}  // namespace riverlink
