// The built-in modem's cost on loopback: how long a move's five bytes take from one game's port
// through two modems to the other's, against the 20.8 ms the five bytes take on a 2400 bit/s
// line; and the CPU both modems use while a call is up and nobody types.
//
//   build/bin/riverlink_modem_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "line/modem_line.h"

namespace {

using namespace riverlink;
using namespace std::chrono_literals;

// Five bytes at 2400 bit/s with a start and a stop bit each.
constexpr double kLineTimeOfAMoveMs = 5 * 10 * 1000.0 / 2400;

int freeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A game's side of one modem: it sleeps until the modem wakes it, as the real port does.
class Side {
 public:
  explicit Side(int answerPort) : line_(line::ModemSettings{answerPort, {}}) {
    line_.open();
    line_.setWakeup([this] {
      std::lock_guard lock(mutex_);
      woken_ = true;
      wake_.notify_one();
    });
  }
  ~Side() { line_.setWakeup({}); }

  void send(std::string_view bytes) {
    line_.transmit(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  // Waits until `count` bytes have come, or `text` has.
  std::string receive(std::size_t count, std::string_view text = {}) {
    std::string got;
    std::uint8_t chunk[512];
    for (;;) {
      for (std::size_t n; (n = line_.receive(chunk)) > 0;) got.append(chunk, chunk + n);
      if (got.size() >= count && (text.empty() || got.find(text) != std::string::npos)) {
        return got;
      }
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, 1s, [this] { return woken_; });
      woken_ = false;
    }
  }

 private:
  line::ModemLine line_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

struct Call {
  int port = freeTcpPort();
  Side answerer{port}, caller{freeTcpPort()};
  Call() {
    answerer.send("ATE0S0=1\r");
    answerer.receive(0, "OK");
    caller.send("ATE0D127.0.0.1:" + std::to_string(port) + "\r");
    caller.receive(0, "CONNECT");
    answerer.receive(0, "CONNECT");
  }
};

void moveThroughTwoModems(benchmark::State& state) {
  Call call;
  const std::string move{'\xff', 1, 1, 2, 1};
  for (auto _ : state) {
    call.caller.send(move);
    benchmark::DoNotOptimize(call.answerer.receive(move.size()));
  }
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
    const std::string move{'\xff', 1, 1, 2, 1};
    constexpr int kMoves = 200;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMoves; ++i) {
      call.caller.send(move);
      call.answerer.receive(move.size());
    }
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
