// The move generator's speed: perft from the starting position and from a middle game, in
// leaf nodes per second.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>

#include "record/legal_moves.h"

namespace {

using namespace riverlink::record;

void perftFrom(benchmark::State& state, const std::string& fen) {
  Position position = std::get<Position>(positionFromFen(fen));
  int depth = static_cast<int>(state.range(0));
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    nodes += perft(position, depth);
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["nodes_per_second"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void BM_PerftFromTheStart(benchmark::State& state) {
  perftFrom(state, "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w");
}
BENCHMARK(BM_PerftFromTheStart)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_PerftMiddleGame(benchmark::State& state) {
  perftFrom(state, "r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 w");
}
BENCHMARK(BM_PerftMiddleGame)->Arg(4)->Unit(benchmark::kMillisecond);

// One position's legal moves: what the record pays for each move it checks.
void BM_LegalMovesOfOnePosition(benchmark::State& state) {
  Position position = startingPosition();
  for (auto _ : state) {
    MoveList moves;
    legalMoves(position, moves);
    benchmark::DoNotOptimize(moves.size());
  }
}
BENCHMARK(BM_LegalMovesOfOnePosition);

}  // namespace

BENCHMARK_MAIN();
