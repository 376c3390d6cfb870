/*
 * Times a call's beats and judges from the frames heard whether the far side has gone silent.
 */
#include "line/virtual_modem/call_heartbeat.h"

#include <algorithm>

namespace riverlink::line::virtual_modem {

void CallHeartbeat::heard(std::size_t frames, bool beats, Millis now) {
  if (frames != frames_) lastHeard_ = now;
  frames_ = frames;
  // Once set this stays set: a far side that has never sent beats is not judged by its silence.
  farSideBeats_ = farSideBeats_ || beats;
}

bool CallHeartbeat::beatDue(Millis now) {
  if (now - lastBeat_ < kInterval) return false;
  lastBeat_ = now;
  return true;
}

bool CallHeartbeat::farSideGone(Millis now) const {
  return farSideBeats_ && now - lastHeard_ >= kSilenceLimit;
}

Millis CallHeartbeat::nextDeadline() const {
  Millis beat = lastBeat_ + kInterval;
  return farSideBeats_ ? std::min(beat, lastHeard_ + kSilenceLimit) : beat;
}

}  // namespace riverlink::line::virtual_modem
