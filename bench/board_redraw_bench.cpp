// The full redraw of the game screen with the starting position (frame, trays, board, every
// piece picture), measured against one plain fill of the 640 x 480 frame in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "board/board_display.h"
#include "flow/game_setup.h"
#include "game/game_state.h"
#include "host/headless/headless_host.h"
#include "ratio_reporter.h"

namespace {

using namespace riverlink;

constexpr const char* kFill = "fill the 640x480 frame";
constexpr const char* kRedraw = "redrawGameScreen, starting position";

struct GameScreen {
  GameScreen() {
    flow::prepareGame(pc, state, 1);
    flow::openGameScreen(pc);
  }
  host::headless::HeadlessHost host;
  std::filesystem::path folder = std::filesystem::temp_directory_path();
  device::Pc pc{host, {folder, RIVERLINK_ASSET_DIR}};
  game::GameState state;
};

// The colour alternates, so every pixel really changes each time.
void fillFrame(benchmark::State& state) {
  GameScreen game;
  int turn = 0;
  for (auto _ : state) {
    game.pc.screen.fillBox(0, 0, 639, 479, ++turn % 2 ? 8 : 2);
    benchmark::DoNotOptimize(game.pc.screen.pixels().data());
  }
}

void redrawGameScreen(benchmark::State& state) {
  GameScreen game;
  for (auto _ : state) {
    board::redrawGameScreen(game.pc, game.state);
    benchmark::DoNotOptimize(game.pc.screen.pixels().data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark(kFill, fillFrame)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kRedraw, redrawGameScreen)->Unit(benchmark::kMicrosecond);
  return bench::runWithRatio(argc, argv, kRedraw, kFill, "full redraw / one plain fill");
}
