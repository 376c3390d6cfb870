/*
 * Renders the PC's screen and pointer when the present schedule finds a frame due, hands it to the
 * host's callback and records what was shown.
 */
#include "host/window/frame_pacer.h"

namespace riverlink::host::window {

FrameVersion frameVersionOf(const device::Pc* pc) {
  if (!pc) return {};
  bool drawn = host::render::pointerDrawn(pc->screen, pc->pointer);
  return {pc->screen.version(), drawn ? pc->pointer.version() : 0};
}

bool systemCursorWanted(const device::Screen& screen) {
  return screen.mode() != device::ScreenMode::colour640x480;
}

bool FramePacer::presentIfDue(const device::Pc& pc, Nanoseconds now, const Show& show) {
  const FrameVersion version = frameVersionOf(&pc);
  if (!schedule_.due(now, version)) return false;
  bool blinkOn = blinkOnAt(now);
  auto frame = host::render::renderIndexedFrame(pc.screen, indices_, blinkOn, &pc.pointer);
  const bool shown = show(frame);
  schedule_.presented(now, version, blinkOn, frame.blinks);
  // The failed frame still counts for timing, so the retry waits a refresh interval; marking it
  // stale makes even an unchanged screen due again.
  if (!shown) schedule_.invalidate();
  return true;
}

}  // namespace riverlink::host::window
