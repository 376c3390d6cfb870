// A host without a window, for tests: a virtual clock that moves only while the system waits,
// a script of input events, and a record of every tone. When the system waits for input and the
// script has nothing left, the run ends with ScriptEnded, so a test can stop anywhere and look.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/host.h"
#include "device/pc.h"

namespace riverlink::host::headless {

using device::Nanoseconds;

class ScriptEnded : public std::runtime_error {
 public:
  ScriptEnded() : std::runtime_error("the input script has run out") {}
};

struct ToneRecord {
  double startTick;  // on the virtual clock, fractions included
  int hz;            // 0 for a silence
  double lengthTicks;
  friend bool operator==(const ToneRecord&, const ToneRecord&) = default;
};

class HeadlessHost : public device::Host {
 public:
  // Script steps. Each happens `afterTicks` clock ticks after the step before it (or after the
  // start); the virtual clock only moves there while the system waits or polls idly.
  HeadlessHost& key(std::string_view keyText, double afterTicks = 0);
  HeadlessHost& typeText(std::string_view characters, double afterTicks = 0);  // a key each
  HeadlessHost& extendedKey(int scanCode, double afterTicks = 0);
  HeadlessHost& mouse(int x, int y, double afterTicks = 0);  // screen pixels
  HeadlessHost& buttons(bool left, bool right, double afterTicks = 0);
  HeadlessHost& wait(double ticks);  // the next step comes this much later
  HeadlessHost& then(std::function<void(device::Pc&)> action, double afterTicks = 0);
  // Holds the script until `ready` holds, while the system runs on in real time: for bytes that
  // come from a real network at their own pace. The clock moves only for the system's own timed
  // waits meanwhile. After `limit` of real time the script goes on anyway.
  HeadlessHost& until(std::function<bool(device::Pc&)> ready,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));

  // With the script done, how long (real time) a wait for input may still be woken by another
  // thread, such as a second PC on a test cable, before the run ends.
  void setLinger(std::chrono::milliseconds linger) { linger_ = linger; }

  const std::vector<ToneRecord>& tones() const { return tones_; }
  // The ticks at which the speaker was silenced (a tone of no length, the error stop).
  const std::vector<double>& silencedAt() const { return silenced_; }
  std::vector<int> toneFrequencies() const;
  double tickNow() const;  // the virtual clock in ticks, fractions included
  bool scriptDone() const { return steps_.empty(); }

  void attach(device::Pc& pc) override { pc_ = &pc; }
  Nanoseconds now() override { return now_; }
  void poll(bool idle) override;
  void waitUntil(std::optional<Nanoseconds> deadline) override;
  void wake() override;
  void startTone(int hz, Nanoseconds length) override;
  void stopTone() override;
  void lineInput(bool reading) override { readingLine_ = reading; }
  bool readingLine() const { return readingLine_; }

 private:
  struct Step {
    Nanoseconds due;
    std::function<void(device::Pc&)> action;
    std::function<bool(device::Pc&)> ready;  // empty: always ready
    std::chrono::milliseconds limit{};
    std::optional<std::chrono::steady_clock::time_point> giveUp;  // set when first reached
  };
  bool frontHeld();
  HeadlessHost& add(double afterTicks, std::function<void(device::Pc&)> action);
  bool runDueSteps();

  bool lingerForWake();

  // This many idle polls in a row count as the system waiting for the next script step; with
  // the script done, many more are needed before the run ends, so a loop that polls a fixed
  // number of times (reading keys away before the end, say) still runs to its end.
  static constexpr int kIdlePollsBeforeSleep = 64;
  static constexpr int kIdlePollsBeforeEnd = 20000;
  // With the script done, a system that only waits on its clock this long is stuck: the run ends.
  static constexpr std::chrono::hours kStuckAfter{1};

  device::Pc* pc_ = nullptr;
  Nanoseconds now_{0};
  Nanoseconds lastDue_{0};
  std::deque<Step> steps_;
  int idlePolls_ = 0;
  std::vector<ToneRecord> tones_;
  std::vector<double> silenced_;
  bool readingLine_ = false;
  std::chrono::milliseconds linger_{0};
  std::mutex wakeMutex_;
  std::condition_variable wakeSignal_;
  bool woken_ = false;
};

}  // namespace riverlink::host::headless
