// The computer on a call, measured with the real engine at the lowest strength: the time from the
// player's drop to the computer's pick-up byte, the adapter's own CPU while the engine thinks,
// and the engine's CPU while it waits for the player.
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_adapter.h"
#include "engine/peer_reader.h"
#include "engine/xiangqi_rules.h"
#include "support/process_stat.h"

using namespace riverlink;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the CPU clock of another thread, so the caller can take the difference of two readings
// around a stretch of work. The thread must not have been joined yet; if its clock can't be had,
// the result is 0.
double threadSeconds(pthread_t thread) {
  clockid_t clock;
  if (pthread_getcpuclockid(thread, &clock) != 0) return 0;
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class Program {
 public:
  explicit Program(int level) {
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    fd_ = pair[0];
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this, end = pair[1], level]() mutable {
      engine::runEngineCall(os::UniqueFd(end), stop_, {"/usr/games/fairy-stockfish", level},
                            [](std::optional<std::string>) {});
    });
  }
  ~Program() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(fd_);
    ::close(stop_);
  }
  pthread_t adapterThread() { return thread_.native_handle(); }
  std::string lastChat;

  void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Bytes until the computer's first pick-up byte; its time of arrival.
  Clock::time_point waitForPickUp() {
    // A chat line that came with the last move is read first.
    while (auto message = reader_.next()) {
      if (message->kind == engine::PeerMessage::Kind::text) lastChat = message->text;
    }
    // One byte is read at a time, so the clock is read as the pick-up byte arrives and the bytes
    // after it stay in the socket for waitForDrop.
    for (;;) {
      pollfd readable{fd_, POLLIN, 0};
      // A wait of ten seconds without a byte ends with the present time, so it shows up as a
      // latency of about 10000 ms or more.
      if (::poll(&readable, 1, 10000) <= 0) return Clock::now();
      char byte;
      if (::recv(fd_, &byte, 1, 0) != 1) return Clock::now();
      // A 255 starts a move only between messages; while the reader holds part of one, it belongs
      // to that message.
      if (reader_.partial() || byte != static_cast<char>(255)) {
        reader_.feed(std::string(1, byte));
        while (auto message = reader_.next()) {
          if (message->kind == engine::PeerMessage::Kind::text) lastChat = message->text;
        }
        continue;
      }
      Clock::time_point at = Clock::now();
      // The reader needs this byte too, or waitForDrop could not put the move together.
      reader_.feed(std::string(1, byte));
      return at;
    }
  }
  // The rest of the computer's move.
  engine::CellMove waitForDrop() {
    // Messages already in the reader are used up before the socket is polled. Those that aren't
    // moves are dropped, and lastChat stays as it was.
    for (;;) {
      if (auto message = reader_.next()) {
        if (message->kind == engine::PeerMessage::Kind::move) {
          const auto& m = message->move;
          return {m.fromColumn, m.fromRow, m.toColumn, m.toRow};
        }
        continue;
      }
      pollfd readable{fd_, POLLIN, 0};
      if (::poll(&readable, 1, 10000) <= 0) return {};
      char chunk[256];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return {};
      reader_.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
  }

 private:
  int fd_ = -1, stop_ = -1;
  engine::PeerReader reader_;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  int moves = argc > 1 ? std::atoi(argv[1]) : 10;
  if (!std::filesystem::exists("/usr/games/fairy-stockfish")) {
    std::fprintf(stderr, "fairy-stockfish is not installed\n");
    return 1;
  }
  Program program(1);
  game::Grid grid;
  game::newPosition(grid);
  std::vector<double> latencies;
  double adapterCpu = 0, wall = 0;
  unsigned seed = 7;
  for (int i = 0; i < moves; ++i) {
    auto legal = engine::legalMoves(grid, engine::Side::red);
    if (legal.empty()) break;
    seed = seed * 1103515245 + 12345;
    // The fixed seed repeats the same choices for the same replies. The shift drops the low bits,
    // which vary least in such a generator: the first seed is 3429651764, shifted 13397077, and
    // with 44 legal moves that picks index 1.
    auto move = legal[(seed >> 8) % legal.size()];
    double cpuBefore = threadSeconds(program.adapterThread());
    auto sent = Clock::now();
    program.send(std::string{static_cast<char>(255), static_cast<char>(move.sc),
                             static_cast<char>(move.sr), static_cast<char>(move.dc),
                             static_cast<char>(move.dr)});
    auto picked = program.waitForPickUp();
    // Read before waitForDrop, so the CPU time covers the same stretch as the wall time it is
    // divided by.
    adapterCpu += threadSeconds(program.adapterThread()) - cpuBefore;
    wall += std::chrono::duration<double>(picked - sent).count();
    latencies.push_back(std::chrono::duration<double, std::milli>(picked - sent).count());
    if (latencies.back() > 5000) std::fprintf(stderr, "move %d: %s\n", i, program.lastChat.c_str());
    game::movePiece(grid, move.sc, move.sr, move.dc, move.dr);
    auto reply = program.waitForDrop();
    // Both moves go into the grid, since the next turn's legal moves are worked out from it.
    game::movePiece(grid, reply.sc, reply.sr, reply.dc, reply.dr);
  }
  // Sorted, the middle element is the median and the last the maximum; of ten values, the median
  // shown is the sixth smallest.
  std::sort(latencies.begin(), latencies.end());
  // The engine is looked up as a child of this process, so program must still be alive here, with
  // its call up.
  auto children = testing::childrenOf(::getpid());
  pid_t engine = children.empty() ? 0 : *children.begin();
  double engineBefore = testing::cpuSeconds(engine);
  std::this_thread::sleep_for(3s);
  // CPU seconds over the three seconds slept, as a percentage: 0.03 s would give 1 %.
  double engineIdle = (testing::cpuSeconds(engine) - engineBefore) / 3.0 * 100.0;
  std::printf("drop to pick-up, level 1, %zu moves: median %.0f ms, max %.0f ms\n",
              latencies.size(), latencies[latencies.size() / 2], latencies.back());
  std::printf("adapter CPU while the engine thinks: %.2f %% of a core\n",
              wall > 0 ? adapterCpu / wall * 100.0 : 0.0);
  std::printf("engine CPU while it waits for the player, 3 s: %.2f %% of a core\n", engineIdle);
  return 0;
}
