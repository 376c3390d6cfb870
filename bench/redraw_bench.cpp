// A full redraw of the 640 x 480 screen and its presentation as 32-bit pixels, measured against
// the floor of copying one such frame: their ratio says what the emulated screen costs a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "device/pc.h"
#include "host/headless/headless_host.h"
#include "host/render/render_frame.h"
#include "ratio_reporter.h"

namespace {

using namespace riverlink;

constexpr const char* kCopy = "copy one 640x480 frame";
constexpr const char* kRedraw = "redraw 640x480 and present";

void copyFrame(benchmark::State& state) {
  std::vector<render::Pixel> from(render::kMaxFramePixels, 0xFF204060u),
      to(render::kMaxFramePixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size() * sizeof(render::Pixel));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// Every turn really changes every pixel (the colour alternates), then writes lines of text
// over it, as the game screen does when it is drawn afresh.
void redrawAndPresent(benchmark::State& state) {
  headless::HeadlessHost host;
  auto folder = std::filesystem::temp_directory_path();
  device::Pc pc(host, {folder, folder});
  auto& screen = pc.screen;
  screen.setScreenMode(device::ScreenMode::colour640x480);
  const std::string line(80, 'X');
  std::vector<render::Pixel> frame(render::kMaxFramePixels);
  int turn = 0;
  for (auto _ : state) {
    screen.fillBox(0, 0, 639, 479, ++turn % 2 ? 1 : 9);
    for (int row = 1; row <= 6; ++row) {
      screen.setTextPosition(row * 4, 1);
      screen.printText(line, device::Ending::none);
    }
    render::renderFrame(screen, frame, true);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark(kCopy, copyFrame)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kRedraw, redrawAndPresent)->Unit(benchmark::kMicrosecond);
  return bench::runWithRatio(argc, argv, kRedraw, kCopy, "redraw and present / copy of one frame");
}
