// When the window needs a new frame: after the screen changed, the blink phase turned while
// something blinks, or the window lost its contents; but never more often than the display
// refreshes, however fast the system draws.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "device/host.h"

namespace riverlink::host::window {

using device::Nanoseconds;

// Blinking text and the text cursor change phase this often, as on a 60 Hz VGA (16 frames).
inline constexpr Nanoseconds kBlinkHalfPeriod = std::chrono::milliseconds(267);

constexpr bool blinkOnAt(Nanoseconds time) {
  return time / kBlinkHalfPeriod % 2 == 0;
}

// What a frame shows besides the blink: the stored screen and the pointer drawn over it. The
// pointer's version counts only while it is drawn (0 otherwise; a drawn pointer is never at 0),
// so a mouse moving over a screen that shows no pointer costs no frame.
struct FrameVersion {
  std::uint64_t screen = 0, pointer = 0;
  friend bool operator==(const FrameVersion&, const FrameVersion&) = default;
};

class PresentSchedule {
 public:
  explicit PresentSchedule(Nanoseconds refreshInterval) : interval_(refreshInterval) {}

  void setRefreshInterval(Nanoseconds interval) { interval_ = interval; }
  void invalidate() { stale_ = true; }  // the window was exposed, resized or changed mode

  bool due(Nanoseconds now, FrameVersion version) const;
  void presented(Nanoseconds now, FrameVersion version, bool blinkOn, bool blinks);

  // How long from `now` until due() may turn true without any input: a held-back frame or the
  // next blink turn. Nothing when only input can change what is shown.
  std::optional<Nanoseconds> nextTimer(Nanoseconds now, FrameVersion version) const;

 private:
  bool changed(Nanoseconds now, FrameVersion version) const;

  Nanoseconds interval_;
  bool stale_ = true;
  std::optional<Nanoseconds> lastPresent_;
  FrameVersion shownVersion_;
  bool shownBlinkOn_ = true;
  bool shownBlinks_ = false;
};

}  // namespace riverlink::host::window
