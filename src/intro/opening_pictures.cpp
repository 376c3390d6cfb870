// The opening pictures: strips put under a black palette, the palette file read byte by byte,
// and the fade-in and fade-out of the second picture.
#include "intro/opening_pictures.h"

#include <cstdint>
#include <span>
#include <vector>

#include "device/error_stop.h"
#include "device/image_file.h"

namespace riverlink::intro {

using device::ScreenMode;

namespace {

constexpr int kPaletteFileNumber = 2;
constexpr int kKeyToneHz = 12000;
constexpr double kKeyToneTicks = 1;

// The colours read from the palette file, entry by entry.
struct PaletteTable {
  std::array<std::int16_t, kPaletteEntries> red{}, green{}, blue{};

  std::int32_t colourValue(int i) const { return blue[i] * 65536 + green[i] * 256 + red[i]; }
};

// One byte of the palette file as its code 0 to 255. A file that ends early yields no byte, and
// taking the code of nothing is an illegal function call.
std::int16_t readPaletteByte(device::Pc& pc) {
  std::string byte = pc.files.readBytes(kPaletteFileNumber, 1);
  if (byte.empty()) device::errorStop(device::errors::kIllegalFunctionCall, "readPaletteByte");
  return static_cast<std::uint8_t>(byte[0]);
}

PaletteTable readPaletteFile(device::Pc& pc) {
  PaletteTable table;
  pc.files.openFile(kPaletteFile, device::FileMode::binary, kPaletteFileNumber);
  for (std::size_t i = 0; i < kPaletteHeaderBytes; ++i) readPaletteByte(pc);  // never examined
  for (int i = 0; i < kPaletteEntries; ++i) {
    table.red[i] = readPaletteByte(pc);
    table.green[i] = readPaletteByte(pc);
    table.blue[i] = readPaletteByte(pc);
  }
  pc.files.closeFile(kPaletteFileNumber);
  return table;
}

void setEntries(device::Pc& pc, const PaletteTable& table, std::span<const int> group) {
  for (int i : group) pc.screen.setPaletteEntry(i, table.colourValue(i));
}

}  // namespace

void showFirstPicture(device::Pc& pc) {
  pc.screen.setScreenMode(ScreenMode::colour640x480);
  for (int i = 0; i < 16; ++i) pc.screen.setPaletteEntry(i, 0);
  pc.screen.clearScreen();
  for (const Strip& strip : kStrips) {
    std::vector<std::uint8_t> buffer(kStripBufferBytes, 0);
    std::size_t length = device::loadImageFile(pc.files, strip.file, buffer);
    // Only the bytes the file held are the picture: a record that claims more rows than that
    // is refused rather than drawn from whatever the buffer held before.
    pc.screen.putPicture(strip.x, strip.y, std::span(buffer).first(length));
  }
  pc.screen.restorePalette();
}

void showSecondPicture(device::Pc& pc) {
  PaletteTable table = readPaletteFile(pc);
  pc.keyboard.flushKeyboard();
  pc.keyboard.waitKey();

  pc.screen.setScreenMode(ScreenMode::colour320x200);
  for (int i = 0; i < kPaletteEntries; ++i) pc.screen.setPaletteEntry(i, 0);
  {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(pc.screen.width()) *
                                    static_cast<std::size_t>(pc.screen.height()));
    std::size_t length = device::loadImageFile(pc.files, kSecondPictureFile, frame);
    pc.screen.copyToFrameBuffer(std::span(frame).first(length));
  }

  for (int i : kFirstRamp) {
    pc.screen.setPaletteEntry(i, table.colourValue(i));
    pc.clock.waitTicks(1);
  }
  setEntries(pc, table, kSecondRamp);
  setEntries(pc, table, kThirdRamp);
  setEntries(pc, table, kSingleEntries);

  pc.keyboard.flushKeyboard();
  pc.speaker.playTone(kKeyToneHz, kKeyToneTicks);
  pc.keyboard.waitKey();

  table = PaletteTable{};
  setEntries(pc, table, kSecondRamp);
  setEntries(pc, table, kThirdRamp);
  setEntries(pc, table, kFirstRamp);
  setEntries(pc, table, kSingleEntries);

  pc.speaker.playTone(kKeyToneHz, kKeyToneTicks);
  pc.keyboard.flushKeyboard();
}

}  // namespace riverlink::intro
