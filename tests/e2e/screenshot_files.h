// The PNG screenshots the program leaves in a folder, read back as pixels.
#pragma once

#include <filesystem>
#include <vector>

#include "x_screen.h"

namespace riverlink::e2e {

std::vector<std::filesystem::path> pngFiles(const std::filesystem::path& folder);
// An empty image when the file cannot be read as a PNG.
Capture readPng(const std::filesystem::path& path);

}  // namespace riverlink::e2e
