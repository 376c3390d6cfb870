/*
 * Keeps the times of the last beat and the last sign of life, and judges both against the time
 * passed in; sending and hanging up are left to the caller.
 */
#include "line/virtual_modem/call/call_heartbeat.h"

#include <algorithm>

namespace riverlink::line::virtual_modem::call {

void CallHeartbeat::heard(std::size_t frames, bool beats, hayes::Millis now) {
  // The count is a running total, so only a change in it ends the silence.
  if (frames != frames_) lastHeard_ = now;
  frames_ = frames;
  farSideBeats_ = farSideBeats_ || beats;
}

bool CallHeartbeat::beatDue(hayes::Millis now) {
  if (now - lastBeat_ < kInterval) return false;
  lastBeat_ = now;
  return true;
}

bool CallHeartbeat::farSideGone(hayes::Millis now) const {
  return farSideBeats_ && now - lastHeard_ >= kSilenceLimit;
}

hayes::Millis CallHeartbeat::nextDeadline() const {
  hayes::Millis beat = lastBeat_ + kInterval;
  return farSideBeats_ ? std::min(beat, lastHeard_ + kSilenceLimit) : beat;
}

}  // namespace riverlink::line::virtual_modem::call
