// Loading image files: where names are found and how bad files are refused.
#include <gtest/gtest.h>

#include "device/error_stop.h"
#include "device/image_file.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::ErrorStop;

// An image file whose header announces `declared` bytes while `present` follow.
std::vector<std::uint8_t> imageFile(std::size_t declared, std::size_t present, std::uint8_t fill) {
  auto bytes = device::imageFileBytes(std::vector<std::uint8_t>(declared, fill));
  bytes.resize(7 + present, fill);
  return bytes;
}

using testing::stopText;

TEST(ImageFileTest, CopiesTheDataIntoTheDestination) {
  testing::HeadlessPc machine;
  machine.dir.write("A1.pic", imageFile(804, 804, 0x5A));
  std::array<std::uint8_t, 804> slot{};
  EXPECT_EQ(device::loadImageFile(machine.pc.files, "A1.pic", slot), 804u);
  EXPECT_EQ(slot[0], 0x5A);
  EXPECT_EQ(slot[803], 0x5A);
}

TEST(ImageFileTest, BadFilesStopTheSystem) {
  testing::HeadlessPc machine;
  std::array<std::uint8_t, 804> slot{};
  machine.dir.write("six.pic", std::vector<std::uint8_t>(6, 1));
  machine.dir.write("short.pic", imageFile(804, 500, 0x77));
  machine.dir.write("huge.pic", imageFile(900, 900, 0x11));
  auto load = [&](const char* name) {
    return [&, name] { device::loadImageFile(machine.pc.files, name, slot); };
  };
  EXPECT_EQ(stopText(load("missing.pic")), "File not found");
  EXPECT_EQ(stopText(load("six.pic")), "Bad file mode");
  EXPECT_EQ(stopText(load("huge.pic")), "Bad file mode");
  EXPECT_EQ(slot[0], 0);  // refused before anything was copied
  EXPECT_EQ(stopText(load("short.pic")), "Bad file mode");
  EXPECT_EQ(slot[499], 0x77);  // the bytes that were there have been copied
  EXPECT_EQ(slot[500], 0);
  EXPECT_EQ(stopText(load("../short.pic")), "Bad file name");
}

TEST(ImageFileTest, PicturesMissingInTheFolderComeFromTheAssets) {
  testing::HeadlessPc machine;
  machine.assets.write("B2.pic", imageFile(4, 4, 0x22));
  machine.assets.write("CC0.SAV", imageFile(4, 4, 0x22));
  std::array<std::uint8_t, 804> slot{};
  EXPECT_EQ(device::loadImageFile(machine.pc.files, "b2.PIC", slot), 4u);  // names ignore case
  EXPECT_EQ(slot[0], 0x22);
  machine.dir.write("B2.pic", imageFile(4, 4, 0x33));  // the user's own picture wins
  device::loadImageFile(machine.pc.files, "B2.pic", slot);
  EXPECT_EQ(slot[0], 0x33);
  EXPECT_EQ(stopText([&] { device::loadImageFile(machine.pc.files, "CC0.SAV", slot); }),
            "File not found");
}

}  // namespace
}  // namespace riverlink
