#include "device/clock.h"

#include <cmath>

namespace riverlink::device {

std::int64_t tickAt(Nanoseconds time) {
  return static_cast<std::int64_t>(std::floor(time.count() * kTicksPerSecond / 1e9L));
}

Nanoseconds startOfTick(std::int64_t tick) {
  return Nanoseconds(static_cast<std::int64_t>(std::ceil(tick * 1e9L / kTicksPerSecond)));
}

Nanoseconds ticksToDuration(double ticks) {
  // Rounded up, so that a duration of n ticks ends inside tick n, never just before it.
  return Nanoseconds(static_cast<std::int64_t>(std::ceil(ticks * 1e9L / kTicksPerSecond)));
}

void Clock::waitTicks(int n) {
  if (n <= 0) return;
  std::int64_t target = ticks() + n;
  while (ticks() < target) host_.waitUntil(startOfTick(target));
}

}  // namespace riverlink::device
