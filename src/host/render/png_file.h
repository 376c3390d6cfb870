// Writes a presented frame as a PNG file, for screenshots and for reference images in tests.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "host/render/pixel.h"

namespace riverlink::host::render {

enum class IfExists { replace, fail };

struct PngWritten {
  bool ok = false;
  std::string message;  // why it failed, for the user
  explicit operator bool() const { return ok; }
};

// `pixels` holds width x height pixels row after row. With IfExists::fail an existing file is
// left alone and the write fails. A failed write leaves no partial file behind.
PngWritten writePng(const std::filesystem::path& path, std::span<const Pixel> pixels, int width,
                    int height, IfExists ifExists = IfExists::replace);

}  // namespace riverlink::host::render
