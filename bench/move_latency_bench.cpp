// The time from a drop on one PC to the moved piece in the other PC's grid, through both
// built-in modems and a TCP call on loopback: the path of a move between two players, without
// the windows. Measured for a sealed call (the waiting side asks for a call code) and a plain
// one (no code), each through a relay that counts the bytes of the call on the wire. It ends
// with the ratio to the 20.8 ms that the five bytes of a move take on the wire at 2400 bit/s
// (10 bits a byte).
//
// Run: build/bin/move_latency_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include "board/board_display.h"
#include "byte_counting_relay.h"
#include "device/pc.h"
#include "game/game_state.h"
#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "link/peer_protocol.h"
#include "ratio_reporter.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A host in real time with no window: waits end when a line wakes it or the deadline passes.
class RealTimeHost : public device::Host {
 public:
  void attach(device::Pc&) override {}
  device::Nanoseconds now() override { return Clock::now() - start_; }
  void poll(bool) override {}
  void waitUntil(std::optional<device::Nanoseconds> deadline) override {
    std::unique_lock lock(mutex_);
    auto woken = [this] { return std::exchange(woken_, false); };
    if (deadline) {
      signal_.wait_until(lock, start_ + *deadline, woken);
    } else {
      signal_.wait(lock, woken);
    }
  }
  void wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    signal_.notify_all();
  }
  void startTone(int, device::Nanoseconds) override {}
  void stopTone() override {}

 private:
  Clock::time_point start_ = Clock::now();
  std::mutex mutex_;
  std::condition_variable signal_;
  bool woken_ = false;
};

struct Side {
  Side(int answerPort, bool callCode)
      : folder(std::filesystem::temp_directory_path()),
        pc(host, {folder, folder},
           {std::make_unique<line::ModemLine>(line::ModemSettings{.answerPort = answerPort,
                                                                  .phonebookFolder = folder,
                                                                  .portMapping = false,
                                                                  .callCode = callCode}),
            nullptr}) {
    pc.files.openSerial("1");
  }
  void drain() {
    std::this_thread::sleep_for(200ms);
    while (pc.com1.serialWaiting()) pc.com1.serialReadBytes(1);
  }
  // What the modem sends back for a while, taken.
  std::string collect() {
    std::this_thread::sleep_for(200ms);
    std::string bytes;
    while (pc.com1.serialWaiting()) bytes += pc.com1.serialReadBytes(1).value_or("");
    return bytes;
  }
  RealTimeHost host;
  std::filesystem::path folder;
  device::Pc pc;
};

void waitForCarrier(Side& side) {
  for (auto end = Clock::now() + 10s; !side.pc.com1.carrierDetect();
       std::this_thread::sleep_for(5ms)) {
    if (Clock::now() > end) throw std::runtime_error("the call did not connect");
  }
}

// The code of the wait the answering modem is in ("/K7P4QX", as ATI8 gives its address), or
// nothing when it asks for none.
std::string codeOfWait(Side& answering) {
  answering.pc.com1.serialSend("ATI8", true);
  std::smatch found;
  std::string report = answering.collect();
  if (!std::regex_search(report, found, std::regex(R"(:[0-9]+/#?([A-Z0-9]{6}))"))) return {};
  return "/" + found[1].str();
}

void moveLatency(benchmark::State& st, bool sealed) {
  int port = testing::freeTcpPort();
  Side answering(port, sealed), calling(testing::freeTcpPort(), sealed);
  answering.pc.com1.serialSend("ATS0=1", true);
  answering.drain();
  std::string code = sealed ? codeOfWait(answering) : "";
  if (sealed && code.empty()) throw std::runtime_error("the waiting modem told no call code");
  bench::ByteCountingRelay relay(port);
  calling.pc.com1.serialSend("ATDT127.0.0.1:" + std::to_string(relay.port()) + code, true);
  waitForCarrier(calling);
  calling.pc.com1.serialSend("", true);  // the game's line end as the carrier comes
  waitForCarrier(answering);
  calling.drain();
  answering.drain();

  // The receiving PC runs its receive step on a thread of its own, as its game loop would.
  game::GameState state;
  state.linkOpen = true;
  game::newPosition(state.grid);
  answering.pc.screen.setScreenMode(device::ScreenMode::colour640x480);
  std::atomic<int> movesSeen{0};
  std::atomic<bool> stop{false};
  std::thread receiver([&] {
    while (!stop) {
      if (answering.pc.com1.serialWaiting()) {
        link::handlePeerMessage(answering.pc, state);
        movesSeen = movesSeen + 1;
      } else {
        answering.host.waitUntil(answering.host.now() + 10ms);
      }
    }
  });

  int moves = 0;
  const std::size_t bytesBefore = relay.bytes();
  for (auto _ : st) {
    // The chariot goes from (1, 1) to (2, 1) and back. The pick-up crosses first, untimed.
    std::uint8_t from = moves % 2 ? 2 : 1, to = moves % 2 ? 1 : 2;
    calling.pc.com1.serialSend(std::string{'\xff', static_cast<char>(from), '\x01'}, false);
    std::this_thread::sleep_for(5ms);
    auto start = Clock::now();
    calling.pc.com1.serialSend(std::string{static_cast<char>(to), '\x01'}, false);
    ++moves;
    while (movesSeen < moves) std::this_thread::yield();
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  // Each move's pick-up and drop, both ways counted (the far side sends nothing back).
  st.counters["wire bytes per move"] =
      static_cast<double>(relay.bytes() - bytesBefore) / std::max(moves, 1);
  stop = true;
  answering.host.wake();
  receiver.join();
  if (state.grid.at(moves % 2 ? 2 : 1, 1) != 1)
    st.SkipWithError("the chariot is not where it went");
}

BENCHMARK_CAPTURE(moveLatency, sealed, true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(moveLatency, plain, false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

}  // namespace
}  // namespace riverlink

int main(int argc, char** argv) {
  return riverlink::bench::runAgainstTheWire(argc, argv, 3, "from the drop to the other grid",
                                             "; aim 0.1 or less");
}
