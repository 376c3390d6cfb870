// F12: the emulated screen at its own resolution as a PNG file named after the local time,
// riverlink-YYYYMMDD-HHMMSS.png, with -2, -3, ... added rather than replacing an earlier one.
#pragma once

#include <ctime>
#include <filesystem>
#include <span>
#include <string>

#include "host/render/pixel.h"
#include "host/render/render_frame.h"

namespace riverlink::host::sdl {

struct Screenshot {
  std::filesystem::path path;  // set when saved
  std::string error;           // set when not
};

Screenshot saveScreenshot(const std::filesystem::path& folder,
                          std::span<const host::render::Pixel> pixels, host::render::FrameSize size,
                          std::time_t when);

}  // namespace riverlink::host::sdl
