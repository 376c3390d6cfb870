// The PC's clock tick: 1193182 / 65536 ticks a second (about 18.2), counted from host time.
#pragma once

#include <cstdint>

#include "device/host.h"

namespace riverlink::device {

inline constexpr long double kTicksPerSecond = 1193182.0L / 65536.0L;

// The tick under which a host time falls, and the first host time of a tick.
std::int64_t tickAt(Nanoseconds time);
Nanoseconds startOfTick(std::int64_t tick);
Nanoseconds ticksToDuration(double ticks);

class Clock {
 public:
  explicit Clock(Host& host) : host_(host) {}

  std::int64_t ticks() { return tickAt(host_.now()); }
  // The 16-bit tick count the system reads.
  std::uint16_t tickCount() { return static_cast<std::uint16_t>(ticks() & 0xFFFF); }
  // Waits until the clock has advanced n ticks; n = 0 returns at once.
  void waitTicks(int n);

 private:
  Host& host_;
};

}  // namespace riverlink::device
