// The heartbeat of a call carried in a WebSocket: an empty message every few seconds, which
// carries no line byte. A browser cannot see the WebSocket's own pings, so this is how the page
// and the waiting program each learn that the network between them died. Only a far side that
// beats is held to it: a page of an older Riverlink is never cut off for its silence.
#pragma once

#include <cstddef>

#include "hayes/hayes_interpreter.h"

namespace riverlink::line::virtual_modem::call {

class CallHeartbeat {
 public:
  static constexpr hayes::Millis kInterval{5000};       // an empty message this often
  static constexpr hayes::Millis kSilenceLimit{15000};  // nothing heard this long: the call is dead

  // The first beat is due at once, so the far side knows from the start that this side beats.
  explicit CallHeartbeat(hayes::Millis now) : lastBeat_(now - kInterval), lastHeard_(now) {}

  // What the far side sent so far: frames of any kind, and whether one was a heartbeat.
  void heard(std::size_t frames, bool beats, hayes::Millis now);
  // True when a heartbeat is to go out now; it counts as sent.
  bool beatDue(hayes::Millis now);
  // The far side beats, and nothing has come from it for the silence limit.
  bool farSideGone(hayes::Millis now) const;
  // When to look again.
  hayes::Millis nextDeadline() const;

 private:
  hayes::Millis lastBeat_, lastHeard_;
  std::size_t frames_ = 0;
  bool farSideBeats_ = false;
};

}  // namespace riverlink::line::virtual_modem::call
