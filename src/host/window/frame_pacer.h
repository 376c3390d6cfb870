// The frames a window shows of the PC: rendered only when the present schedule says one is due,
// and handed to the host to put on its screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "device/pc.h"
#include "host/render/render_frame.h"
#include "host/window/present_schedule.h"

namespace riverlink::host::window {

// What the PC's screen and pointer show now (nothing without a PC).
FrameVersion frameVersionOf(const device::Pc* pc);

// Where the system draws its own pointer (the 640 x 480 colour screen), the window's pointer
// would only be in the way.
bool systemCursorWanted(const device::Screen& screen);

class FramePacer {
 public:
  // Puts a frame on the host's screen; false when it did not get there.
  using Show = std::function<bool(const host::render::IndexedFrame&)>;

  explicit FramePacer(Nanoseconds refreshInterval) : schedule_(refreshInterval) {}

  void setRefreshInterval(Nanoseconds interval) { schedule_.setRefreshInterval(interval); }
  void invalidate() { schedule_.invalidate(); }

  // How long from `now` until a frame may be due without any input; see PresentSchedule.
  std::optional<Nanoseconds> nextTimer(const device::Pc* pc, Nanoseconds now) const {
    return schedule_.nextTimer(now, frameVersionOf(pc));
  }

  // Renders the frame due at `now`, if one is, and shows it; a frame that did not get to the
  // screen is tried again a display refresh later. Whether one was due.
  bool presentIfDue(const device::Pc& pc, Nanoseconds now, const Show& show);

 private:
  PresentSchedule schedule_;
  std::vector<std::uint8_t> indices_ = std::vector<std::uint8_t>(host::render::kMaxFramePixels);
};

}  // namespace riverlink::host::window
