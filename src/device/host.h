// What the emulated PC needs of the real computer: time, a way to wait for input, and a speaker.
// The SDL host gives it a window and audio; the headless host a virtual clock and a script.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace riverlink::device {

using Nanoseconds = std::chrono::nanoseconds;

class Pc;

class Host {
 public:
  virtual ~Host() = default;

  // The host learns here which PC it feeds with input and shows on its display.
  virtual void attach(Pc& pc) = 0;

  // Time since the host started: monotonic on a real host, virtual on the headless one.
  virtual Nanoseconds now() = 0;

  // Every polling device operation calls this. `idle` says the caller found nothing new; a host
  // seeing only idle polls for a while sleeps until the next event instead of spinning.
  virtual void poll(bool idle) = 0;

  // Blocks until an input event has been delivered to the PC or the deadline (host time) passes.
  virtual void waitUntil(std::optional<Nanoseconds> deadline) = 0;

  // Ends a waitUntil early; callable from any thread (serial lines call it when bytes arrive).
  virtual void wake() = 0;

  // The speaker: a square wave of `hz` (0 = silence) for `length`, replacing any tone sounding.
  virtual void startTone(int hz, Nanoseconds length) = 0;
  virtual void stopTone() = 0;

  // The system reads a line of text (a prompt, an editor) or has stopped: a host without a
  // keyboard may offer a text field meanwhile.
  virtual void lineInput(bool /*reading*/) {}

  // A short note the system keeps of a call that can come back, found again by the same program
  // started anew in the same place (a reloaded page); empty forgets it. A host that cannot keep
  // it keeps nothing. What comes back is outside input: it is checked before any use.
  virtual void keepCall(const std::string& /*note*/) {}
  virtual std::string keptCall() { return {}; }
};

}  // namespace riverlink::device
