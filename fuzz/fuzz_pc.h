// A PC on the headless host for fuzz targets, with a test cable on port 1.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "device/pc.h"
#include "host/headless/headless_host.h"
#include "line/cable/test_cable.h"

namespace riverlink::fuzz {

// One folder for the whole run: fuzz inputs become files in it.
inline const std::filesystem::path& fuzzFolder() {
  static const std::filesystem::path folder = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("riverlink-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Puts the fuzz input into the folder as the file `name`.
inline void writeFuzzFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(fuzzFolder() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

struct FuzzPc {
  line::cable::TestCable cable;
  host::headless::HeadlessHost host;
  device::Pc pc{host, {fuzzFolder(), fuzzFolder()}, {cable.end(0), nullptr}};
};

}  // namespace riverlink::fuzz
