// The built-in modem's cost on loopback: how long a move's five bytes take from one game's port
// through two modems to the other's, against the 20.8 ms the five bytes take on a 2400 bit/s
// line; and the CPU both modems use while a call is up and nobody types.
//
//   build/bin/riverlink_modem_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "line/modem_line.h"
#include "line/modem_test_support.h"

namespace {

using namespace riverlink;
using namespace std::chrono_literals;

// Five bytes at 2400 bit/s with a start and a stop bit each.
constexpr double kLineTimeOfAMoveMs = 5 * 10 * 1000.0 / 2400;

std::unique_ptr<line::ModemLine> modem(int answerPort) {
  return std::make_unique<line::ModemLine>(
      line::ModemSettings{.answerPort = answerPort, .portMapping = false});
}

struct Call {
  int port = testing::freeTcpPort();
  testing::SerialSide answerer{modem(port)}, caller{modem(testing::freeTcpPort())};
  Call() {
    answerer.send("ATE0S0=1\r");
    answerer.waitFor("OK");
    caller.send("ATE0D127.0.0.1:" + std::to_string(port) + "\r");
    caller.waitFor("CONNECT");
    caller.send("\r");  // the game's line end as the carrier comes, which gets it answered
    answerer.waitFor("CONNECT");
    answerer.waitUntil([&] { return answerer.received().ends_with("\r"); });
    answerer.take();
    caller.take();
  }
  // The move from the caller's port to the answerer's.
  void move() {
    static const std::string kMove{'\xff', 1, 1, 2, 1};
    caller.send(kMove);
    answerer.waitUntil([&] { return answerer.received().size() >= kMove.size(); });
    answerer.take();
  }
};

void moveThroughTwoModems(benchmark::State& state) {
  Call call;
  for (auto _ : state) call.move();
}
BENCHMARK(moveThroughTwoModems)->Unit(benchmark::kMicrosecond)->UseRealTime();

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The ratio: the move's time through the modems against its time on the line.
  {
    Call call;
    constexpr int kMoves = 200;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMoves; ++i) call.move();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count() /
                kMoves;
    std::printf("move through two modems: %.3f ms, %.4f of its %.1f ms on the line\n", ms,
                ms / kLineTimeOfAMoveMs, kLineTimeOfAMoveMs);
  }
  {
    Call call;
    constexpr auto kIdle = 5s;
    double cpuStart = processCpuSeconds();
    std::this_thread::sleep_for(kIdle);
    double cpu = processCpuSeconds() - cpuStart;
    std::printf("two modems with a call up and nothing sent: %.3f%% of a core over %lld s\n",
                100.0 * cpu / std::chrono::duration<double>(kIdle).count(),
                static_cast<long long>(kIdle.count()));
  }
  return 0;
}
