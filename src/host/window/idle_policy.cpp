/*
 * Tracks runs of idle polls to decide when the host fetches events and when it may sleep, and
 * works out the length of a sleep.
 */
#include "host/window/idle_policy.h"

#include <algorithm>

#include "device/clock.h"

namespace riverlink::host::window {

using namespace std::chrono_literals;

bool IdlePolicy::poll(Nanoseconds now, bool idle) {
  if (!idle) {
    activity();
  } else if (!idleSince_) {
    // Only the first idle poll of a run sets this; later ones must not move it, or the run would
    // never grow long enough.
    idleSince_ = now;
  }
  if (!shouldSleep(now) && lastPump_ && now - *lastPump_ < pumpInterval_) return false;
  lastPump_ = now;
  return true;
}

void IdlePolicy::activity() {
  idleSince_.reset();
}

bool IdlePolicy::shouldSleep(Nanoseconds now) const {
  return sleepAllowed_ && idleSince_ && now - *idleSince_ >= kIdleBeforeSleep;
}

void IdlePolicy::slept(Nanoseconds now, bool somethingCame) {
  lastPump_ = now;
  // When nothing came, idleSince_ stays set, so the next idle poll skips the pump interval.
  if (somethingCame) activity();
}

Nanoseconds sleepLength(Nanoseconds now, std::optional<Nanoseconds> frameTimer) {
  Nanoseconds length = device::startOfTick(device::tickAt(now) + 1) - now;
  if (frameTimer) length = std::min(length, *frameTimer);
  return std::min(length, kLongestSleep);
}

std::uint32_t sleepMilliseconds(Nanoseconds length, Nanoseconds longest) {
  // 1.2 ms becomes 2, and a negative length 0.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::clamp(length, 0ns, longest));
  return static_cast<std::uint32_t>(ms.count());
}

}  // namespace riverlink::host::window
