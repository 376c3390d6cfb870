#include "host/headless/headless_host.h"

#include <algorithm>

#include "device/clock.h"

namespace riverlink::host::headless {

HeadlessHost& HeadlessHost::add(double afterTicks, std::function<void(device::Pc&)> action) {
  lastDue_ = std::max(lastDue_, now_) + device::ticksToDuration(afterTicks);
  steps_.push_back(Step{lastDue_, std::move(action), {}, {}, {}});
  return *this;
}

HeadlessHost& HeadlessHost::key(std::string_view keyText, double afterTicks) {
  return add(afterTicks,
             [text = std::string(keyText)](device::Pc& pc) { pc.keyboard.pushKey(text); });
}

HeadlessHost& HeadlessHost::typeText(std::string_view characters, double afterTicks) {
  for (char c : characters) {
    key(std::string(1, c), afterTicks);
    afterTicks = 0;
  }
  return *this;
}

HeadlessHost& HeadlessHost::extendedKey(int scanCode, double afterTicks) {
  return key(std::string{'\0', static_cast<char>(scanCode)}, afterTicks);
}

HeadlessHost& HeadlessHost::mouse(int x, int y, double afterTicks) {
  return add(afterTicks, [x, y](device::Pc& pc) { pc.pointer.mouseMoved(x, y); });
}

HeadlessHost& HeadlessHost::buttons(bool left, bool right, double afterTicks) {
  return add(afterTicks, [left, right](device::Pc& pc) { pc.pointer.buttonsChanged(left, right); });
}

HeadlessHost& HeadlessHost::wait(double ticks) {
  lastDue_ = std::max(lastDue_, now_) + device::ticksToDuration(ticks);
  return *this;
}

HeadlessHost& HeadlessHost::then(std::function<void(device::Pc&)> action, double afterTicks) {
  return add(afterTicks, std::move(action));
}

HeadlessHost& HeadlessHost::until(std::function<bool(device::Pc&)> ready,
                                  std::chrono::milliseconds limit) {
  add(0, [](device::Pc&) {});
  steps_.back().ready = std::move(ready);
  steps_.back().limit = limit;
  return *this;
}

// A held step stops the script: nothing after it runs until it is ready. The real-time limit
// counts from when the step is reached.
bool HeadlessHost::frontHeld() {
  if (steps_.empty() || !steps_.front().ready || steps_.front().due > now_) return false;
  Step& step = steps_.front();
  auto realNow = std::chrono::steady_clock::now();
  if (!step.giveUp) step.giveUp = realNow + step.limit;
  if (!pc_ || step.ready(*pc_) || realNow >= *step.giveUp) {
    step.ready = nullptr;
    // The steps after it count their ticks from now, as if written after the wait.
    Nanoseconds late = now_ - step.due;
    for (auto& later : steps_) later.due += late;
    lastDue_ += late;
    return false;
  }
  return true;
}

bool HeadlessHost::runDueSteps() {
  bool ran = false;
  while (!steps_.empty() && steps_.front().due <= now_ && !frontHeld()) {
    auto action = std::move(steps_.front().action);
    steps_.pop_front();
    if (pc_) action(*pc_);
    ran = true;
  }
  return ran;
}

void HeadlessHost::poll(bool idle) {
  if (runDueSteps()) idle = false;
  idlePolls_ = idle ? idlePolls_ + 1 : 0;
  if (idlePolls_ >= (steps_.empty() ? kIdlePollsBeforeEnd : kIdlePollsBeforeSleep)) {
    idlePolls_ = 0;
    waitUntil(std::nullopt);
  }
}

void HeadlessHost::wake() {
  {
    std::lock_guard lock(wakeMutex_);
    woken_ = true;
  }
  wakeSignal_.notify_all();
}

// Another thread may still have something for this PC; a wake within the linger time counts
// as an event, and virtual time does not move meanwhile.
bool HeadlessHost::lingerForWake() {
  std::unique_lock lock(wakeMutex_);
  if (linger_.count() > 0) wakeSignal_.wait_for(lock, linger_, [this] { return woken_; });
  return std::exchange(woken_, false);
}

void HeadlessHost::waitUntil(std::optional<Nanoseconds> deadline) {
  if (runDueSteps()) return;
  if (frontHeld()) {
    // Real time passes for the script, which waits until the system has been woken or a
    // moment has gone by to look again; the system's own clock waits still end.
    std::unique_lock lock(wakeMutex_);
    bool woken =
        wakeSignal_.wait_for(lock, std::chrono::milliseconds(1), [this] { return woken_; });
    woken_ = false;
    if (!woken && deadline) now_ = std::max(now_, *deadline);
    return;
  }
  if (steps_.empty()) {
    if (lingerForWake()) return;
    if (!deadline || *deadline > lastDue_ + kStuckAfter) throw ScriptEnded();
    now_ = std::max(now_, *deadline);
    return;
  }
  Nanoseconds next = steps_.front().due;
  if (deadline && *deadline < next) {
    now_ = std::max(now_, *deadline);
    return;
  }
  now_ = std::max(now_, next);
  runDueSteps();
}

void HeadlessHost::startTone(int hz, Nanoseconds length) {
  tones_.push_back(
      {tickNow(), hz, static_cast<double>(length.count() * device::kTicksPerSecond / 1e9L)});
}

void HeadlessHost::stopTone() {
  silenced_.push_back(tickNow());
}

double HeadlessHost::tickNow() const {
  return static_cast<double>(now_.count() * device::kTicksPerSecond / 1e9L);
}

std::vector<int> HeadlessHost::toneFrequencies() const {
  std::vector<int> out;
  for (const auto& t : tones_) out.push_back(t.hz);
  return out;
}

}  // namespace riverlink::host::headless
