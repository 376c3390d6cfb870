/*
 * Saves a frame as a PNG under the first free name for its second. The name is tested before the
 * write, and the write itself is told to fail on an existing file, so a file another writer
 * creates in between costs one try and is not overwritten.
 */
#include "host/sdl/screenshot.h"

#include <array>
#include <system_error>

#include "host/render/png_file.h"

namespace riverlink::host::sdl {

namespace {

constexpr int kMaxTries = 100;  // a hundred shots within one second are enough for anyone

std::string timeStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
  return text.data();
}

}  // namespace

Screenshot saveScreenshot(const std::filesystem::path& folder,
                          std::span<const host::render::Pixel> pixels, host::render::FrameSize size,
                          std::time_t when) {
  const std::string stem = "riverlink-" + timeStamp(when);
  std::string error = "no free file name";
  for (int n = 1; n <= kMaxTries; ++n) {
    auto path = folder / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".png");
    std::error_code ignored;
    // A failed test counts as not existing, so the write below goes ahead and reports the reason.
    if (std::filesystem::exists(path, ignored)) continue;
    auto written =
        host::render::writePng(path, pixels, size.width, size.height, host::render::IfExists::fail);
    if (written) return {path, {}};
    error = written.message;
    if (!std::filesystem::exists(path, ignored)) break;  // not a race with another writer: give up
  }
  return {{}, error};
}

}  // namespace riverlink::host::sdl
