// Any palette file for the second opening picture: read, faded in and out, or refused with an
// error stop.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/error_stop.h"
#include "device/image_file.h"
#include "fuzz_pc.h"
#include "intro/opening_pictures.h"

using namespace riverlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFuzzFile("zirazo.pal", data, size);
  static const bool pictureWritten = [] {
    std::vector<std::uint8_t> pixels(64000);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
    auto file = device::imageFileBytes(pixels);
    fuzz::writeFuzzFile("zirazo.pic", file.data(), file.size());
    return true;
  }();
  (void)pictureWritten;
  fuzz::FuzzPc f;
  f.host.key(" ").key(" ", 10);  // one key before the fade-in and one after it
  try {
    intro::showSecondPicture(f.pc);
  } catch (const device::ErrorStop&) {
  } catch (const host::headless::ScriptEnded&) {
  }
  return 0;
}
