// When a windowed host asks its desktop or browser for events, and when it may sleep. The system
// polls millions of times a second; the events are fetched at most once a pump interval, which
// still delivers a key well within a display frame. Only a run of idle polls lasting a little
// while means the system is waiting for something: then the host sleeps until the next event or
// timer instead of spinning, and goes on sleeping at each idle poll while nothing comes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "device/host.h"

namespace riverlink::host::window {

using device::Nanoseconds;

inline constexpr Nanoseconds kPumpInterval = std::chrono::milliseconds(1);
inline constexpr Nanoseconds kIdleBeforeSleep = std::chrono::milliseconds(2);
inline constexpr Nanoseconds kLongestSleep = std::chrono::milliseconds(250);

class IdlePolicy {
 public:
  // Without `sleepAllowed` the host never sleeps in a poll (for measuring the polling itself).
  explicit IdlePolicy(bool sleepAllowed, Nanoseconds pumpInterval = kPumpInterval)
      : sleepAllowed_(sleepAllowed), pumpInterval_(pumpInterval) {}

  // A poll at `now`; `idle` says the caller found nothing new. Whether to pump the events now:
  // once a pump interval, and at once when the host is to sleep.
  bool poll(Nanoseconds now, bool idle);
  // Something happened (input, a wake-up, a drawing) or the system waits on its own: the run of
  // idle polls is over.
  void activity();
  // After a pump at `now` that brought nothing: whether the host is to sleep now.
  bool shouldSleep(Nanoseconds now) const;
  // A sleep ended at `now`. When nothing came, the next idle poll pumps and sleeps again at once.
  void slept(Nanoseconds now, bool somethingCame);

 private:
  const bool sleepAllowed_;
  const Nanoseconds pumpInterval_;
  std::optional<Nanoseconds> lastPump_;
  std::optional<Nanoseconds> idleSince_;  // the start of the current run of idle polls
};

// How long a sleep from `now` may last: until the next tick of the system's clock (a loop that
// watches the tick count while it polls sees every tick on time although it sleeps in between)
// or the frame timer, whichever comes first, and never longer than kLongestSleep.
Nanoseconds sleepLength(Nanoseconds now, std::optional<Nanoseconds> frameTimer);

// A sleep in whole milliseconds, rounded up so it never ends just short; `longest` at most.
std::uint32_t sleepMilliseconds(Nanoseconds length, Nanoseconds longest = kLongestSleep);

}  // namespace riverlink::host::window
