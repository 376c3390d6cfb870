// A PC on the headless host for fuzz targets, with a test cable on port 1.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "device/pc.h"
#include "host/headless/headless_host.h"
#include "line/test_cable.h"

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

struct FuzzPc {
  line::TestCable cable;
  headless::HeadlessHost host;
  device::Pc pc{host, {fuzzFolder(), fuzzFolder()}, {cable.end(0), nullptr}};
};

}  // namespace riverlink::fuzz
