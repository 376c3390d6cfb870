// What the real host costs while the system polls with nothing to do, with its idle sleep and
// without, and on a text screen whose blinking text turns every 267 ms; and how soon a key typed
// on the X server is read and on the window, at scale 1 and at scale 3.
//
// Run under a virtual X server large enough for scale 3 (xdotool types the keys), with the
// seconds of each idle run as its argument (5 if none):
//   tests/support/own_display.sh -s "-screen 0 2560x1600x24" build-test/bin/idle_cpu [SECONDS]
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/pc.h"
#include "host/sdl/sdl_host.h"
#include "line/cable/test_cable.h"

namespace {

using namespace riverlink;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kKeys = 20;

std::chrono::nanoseconds processCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A window with the system's idle loop behind it: a key poll and a look at port 1, which has a
// cable plugged in that nothing ever comes down.
struct Machine {
  explicit Machine(const host::sdl::SdlHostOptions& options)
      : host(options), pc(host, {folder, folder}, {cable.end(0), nullptr}) {
    pc.files.openSerial("1");
    pc.screen.setScreenMode(device::ScreenMode::text80x25);
  }

  // One turn of the loop; a key read is printed, so that it shows.
  std::string turn() {
    std::string key = pc.keyboard.readKey();
    pc.com1.serialWaiting();
    if (key.size() == 1) pc.screen.printText(key, device::Ending::none);
    return key;
  }

  std::filesystem::path folder = std::filesystem::temp_directory_path();
  line::cable::TestCable cable;
  host::sdl::SdlHost host;
  device::Pc pc;
};

host::sdl::SdlHostOptions options(bool idleSleep, int scale = 1) {
  host::sdl::SdlHostOptions o{scale, false, true, std::filesystem::temp_directory_path()};
  o.idleSleep = idleSleep;
  return o;
}

// Blinking text: a few lines in colours 16 to 31, as a menu might show them.
void printBlinkingText(device::Screen& screen) {
  for (int row = 10; row <= 14; ++row) {
    screen.setTextPosition(row, 20);
    screen.setTextColour(16 + row, 1);
    screen.printText("Waiting for the other PC to answer", device::Ending::none);
  }
}

double idleShare(bool idleSleep, std::chrono::seconds length, int scale = 1,
                 bool blinking = false) {
  Machine machine(options(idleSleep, scale));
  if (blinking) printBlinkingText(machine.pc.screen);
  // The first frames carry the renderer's start-up, which is not what idling costs.
  for (auto end = Clock::now() + 500ms; Clock::now() < end;) machine.turn();
  const auto wallStart = Clock::now();
  const auto cpuStart = processCpuTime();
  while (Clock::now() - wallStart < length) machine.turn();
  const auto cpu = processCpuTime() - cpuStart;
  return 100.0 * std::chrono::duration<double>(cpu).count() /
         std::chrono::duration<double>(Clock::now() - wallStart).count();
}

struct Latency {
  Milliseconds fromReturn, fromStart;  // from xdotool's return, and from starting it
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void report(const char* what, std::vector<double> values) {
  if (values.empty()) return;
  std::printf("  %-34s median %6.2f ms   max %6.2f ms\n", what, median(values),
              *std::max_element(values.begin(), values.end()));
}

std::chrono::milliseconds refreshInterval() {
  SDL_DisplayMode mode{};
  int hz =
      SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  return std::chrono::milliseconds(1000 / hz);
}

struct Typed {
  std::vector<Latency> latencies;
  std::chrono::milliseconds refresh{};
};

// Keys typed one at a time, each after the last has shown: read and presented how soon after?
Typed typeKeys(int scale) {
  std::optional<Clock::time_point> lastPresent;
  auto o = options(true, scale);
  o.onPresent = [&] { lastPresent = Clock::now(); };
  Machine machine(o);
  auto runFor = [&](auto time) {
    for (auto end = Clock::now() + time; Clock::now() < end;) machine.turn();
  };
  Typed typed{{}, refreshInterval()};
  runFor(500ms);
  if (std::system("xdotool search --name '^Riverlink$' windowfocus") != 0) {
    std::fprintf(stderr, "idle_cpu: xdotool cannot find the window to type into\n");
    return typed;
  }
  runFor(500ms);

  for (int i = 0; i < kKeys; ++i) {
    const std::string key(1, static_cast<char>('a' + i));
    std::atomic<Clock::time_point> started{}, returned{};
    std::atomic<bool> done{false};
    std::thread typist([&] {
      started = Clock::now();
      std::system(("xdotool key --delay 0 " + key).c_str());
      returned = Clock::now();
      done = true;
    });
    std::optional<Clock::time_point> read;
    for (auto giveUp = Clock::now() + 2s; Clock::now() < giveUp;) {
      std::string got = machine.turn();
      if (!read && got == key) read = Clock::now();
      if (read && lastPresent && *lastPresent > *read && done) break;
    }
    typist.join();
    if (!read || !lastPresent || *lastPresent <= *read) {
      std::fprintf(stderr, "idle_cpu: key %s was not seen in time\n", key.c_str());
      continue;
    }
    typed.latencies.push_back({*lastPresent - returned.load(), *lastPresent - started.load()});
    runFor(100ms);
  }
  return typed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds length(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5);
  try {
    std::printf("idle loop (readKey + serialWaiting), %lld s each, share of one core:\n",
                static_cast<long long>(length.count()));
    std::printf("  with the idle sleep     %6.2f %%\n", idleShare(true, length));
    std::printf("  without the idle sleep  %6.2f %%\n", idleShare(false, length));

    std::printf("  blinking text, scale 1  %6.2f %%\n", idleShare(true, length, 1, true));
    std::printf("  blinking text, scale 3  %6.2f %%\n", idleShare(true, length, 3, true));

    bool allSeen = true;
    for (int scale : {1, 3}) {
      Typed typed = typeKeys(scale);
      std::vector<double> fromReturn, fromStart;
      for (const auto& l : typed.latencies) {
        fromReturn.push_back(l.fromReturn.count());
        fromStart.push_back(l.fromStart.count());
      }
      std::printf("key typed to its frame on the window, scale %d, %zu keys:\n", scale,
                  typed.latencies.size());
      report("from xdotool's return", fromReturn);
      report("from starting xdotool", fromStart);
      std::printf("  display refresh interval %lld ms\n",
                  static_cast<long long>(typed.refresh.count()));
      allSeen &= typed.latencies.size() == kKeys;
    }
    return allSeen ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "idle_cpu: %s\n", failure.what());
    return 1;
  }
}
