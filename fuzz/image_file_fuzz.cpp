// Any picture file: loaded into a piece slot and drawn, or refused with an error stop.
#include <array>
#include <cstddef>
#include <cstdint>

#include "device/error_stop.h"
#include "device/image_file.h"
#include "fuzz_pc.h"

using namespace riverlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFuzzFile("A1.pic", data, size);
  fuzz::FuzzPc f;
  f.pc.screen.setScreenMode(device::ScreenMode::colour640x480);
  std::array<std::uint8_t, 804> slot{};
  try {
    device::loadImageFile(f.pc.files, "A1.pic", slot);
    f.pc.screen.putPicture(100, 100, slot);
  } catch (const device::ErrorStop&) {
  }
  return 0;
}
