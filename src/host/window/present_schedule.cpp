/*
 * Compares the last frame shown with the current state to tell whether a new one is due, or how
 * long until it may be.
 */
#include "host/window/present_schedule.h"

#include <algorithm>

namespace riverlink::host::window {

bool PresentSchedule::changed(Nanoseconds now, FrameVersion version) const {
  return stale_ || version != shownVersion_ || (shownBlinks_ && blinkOnAt(now) != shownBlinkOn_);
}

bool PresentSchedule::due(Nanoseconds now, FrameVersion version) const {
  if (!changed(now, version)) return false;
  return !lastPresent_ || now - *lastPresent_ >= interval_;
}

void PresentSchedule::presented(Nanoseconds now, FrameVersion version, bool blinkOn, bool blinks) {
  stale_ = false;
  lastPresent_ = now;
  shownVersion_ = version;
  shownBlinkOn_ = blinkOn;
  shownBlinks_ = blinks;
}

std::optional<Nanoseconds> PresentSchedule::nextTimer(Nanoseconds now, FrameVersion version) const {
  if (changed(now, version)) {
    if (!lastPresent_) return Nanoseconds(0);
    // With a 16 ms interval, a frame shown at 100 and now at 105, 11 ms remain; an overdue frame
    // gives 0.
    return std::max(Nanoseconds(0), *lastPresent_ + interval_ - now);
  }
  // At 300 ms the next turn is at 534, 234 ms away.
  if (shownBlinks_) return (now / kBlinkHalfPeriod + 1) * kBlinkHalfPeriod - now;
  return std::nullopt;
}

}  // namespace riverlink::host::window
