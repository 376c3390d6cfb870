// What a frame costs the real host's default path, against the floor of copying one frame:
// a full redraw of the 640 x 480 screen and its presentation into a window surface of the same
// size, and a changed frame presented into a 1920 x 1440 surface (scale 3) against one plain
// copy of a frame that large. The window surface is plain memory here, as SDL's is; what the
// desktop then does with it is not measured.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/pc.h"
#include "host/headless/headless_host.h"
#include "host/render/render_frame.h"
#include "host/sdl/surface_conversion.h"
#include "ratio_reporter.h"

namespace {

using namespace riverlink;

constexpr const char* kCopy = "copy one 640x480 frame";
constexpr const char* kRedraw = "redraw 640x480 and present";
constexpr const char* kCopyLarge = "copy one 1920x1440 frame";
constexpr const char* kPresent = "present a changed 640x480 frame at 640x480";
constexpr const char* kScaled = "present a changed 640x480 frame at 1920x1440";

// A 32-bit window surface in memory, with the table of its pixel values the host makes for
// every frame.
struct Surface {
  Surface(int width, int height)
      : pixels(static_cast<std::size_t>(width) * height),
        target{pixels.data(), width, width, height, 0xFF000000u, true} {}

  void present(const host::render::IndexedFrame& frame) {
    host::sdl::SurfaceTable table{};
    for (std::size_t i = 0; i < table.size(); ++i)
      table[i] = host::render::pixelOf(frame.colours[i]);
    auto converted = conversion.convert(frame, table, target);
    benchmark::DoNotOptimize(converted);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }

  std::vector<std::uint32_t> pixels;
  host::sdl::SurfaceTarget target;
  host::sdl::SurfaceConversion conversion;
};

// A 640 x 480 screen of its own.
struct Machine {
  Machine() { pc.screen.setScreenMode(device::ScreenMode::colour640x480); }
  std::filesystem::path folder = std::filesystem::temp_directory_path();
  host::headless::HeadlessHost host;
  device::Pc pc{host, {folder, folder}};
};

void copyFrame(benchmark::State& state, std::size_t pixels) {
  std::vector<std::uint32_t> from(pixels, 0xFF204060u), to(pixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// Every turn really changes every pixel (the colour alternates), then writes lines of text
// over it, as the game screen does when it is drawn afresh; the pointer is shown over it.
void redrawAndPresent(benchmark::State& state) {
  Machine machine;
  auto& screen = machine.pc.screen;
  machine.pc.pointer.pointerShow();
  const std::string line(80, 'X');
  std::vector<std::uint8_t> indices(host::render::kMaxFramePixels);
  Surface surface(640, 480);
  int turn = 0;
  for (auto _ : state) {
    screen.fillBox(0, 0, 639, 479, ++turn % 2 ? 1 : 9);
    for (int row = 1; row <= 6; ++row) {
      screen.setTextPosition(row * 4, 1);
      screen.printText(line, device::Ending::none);
    }
    auto frame = host::render::renderIndexedFrame(screen, indices, true, &machine.pc.pointer);
    surface.present(frame);
  }
}

// Two screens of different colours shown in turn, so every row of the surface is new.
void presentChanged(benchmark::State& state, int scale) {
  Machine first, second;
  first.pc.screen.fillBox(0, 0, 639, 479, 1);
  second.pc.screen.fillBox(0, 0, 639, 479, 9);
  for (auto* machine : {&first, &second}) {
    machine->pc.screen.setTextPosition(10, 1);
    machine->pc.screen.printText(std::string(80, 'X'), device::Ending::none);
  }
  std::vector<std::uint8_t> indices(host::render::kMaxFramePixels);
  Surface surface(640 * scale, 480 * scale);
  int turn = 0;
  for (auto _ : state) {
    const auto& screen = (++turn % 2 ? first : second).pc.screen;
    auto frame = host::render::renderIndexedFrame(screen, indices, true);
    surface.present(frame);
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto copy = [](std::size_t pixels) {
    return [pixels](benchmark::State& state) { copyFrame(state, pixels); };
  };
  benchmark::RegisterBenchmark(kCopy, copy(host::render::kMaxFramePixels))
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kRedraw, redrawAndPresent)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kCopyLarge, copy(1920 * 1440))->Unit(benchmark::kMicrosecond);
  auto present = [](int scale) {
    return [scale](benchmark::State& state) { presentChanged(state, scale); };
  };
  benchmark::RegisterBenchmark(kPresent, present(1))->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kScaled, present(3))->Unit(benchmark::kMicrosecond);
  return bench::runWithRatios(
      argc, argv,
      {{kRedraw, kCopy, "redraw and present / copy of one frame"},
       {kPresent, kCopy, "changed frame presented at scale 1 / copy of one frame"},
       {kScaled, kCopyLarge, "changed frame presented at scale 3 / copy of one 1920x1440 frame"}});
}
