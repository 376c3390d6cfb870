// The PC speaker: one tone slot. A tone started while an earlier one still sounds waits for
// its end; the call then returns at once and the tone stops by itself.
#pragma once

#include "device/host.h"

namespace riverlink::device {

class Speaker {
 public:
  explicit Speaker(Host& host) : host_(host) {}

  void playTone(int frequency, double ticks);
  void bell();
  void stop();  // silences whatever sounds and frees the slot

 private:
  Host& host_;
  Nanoseconds toneEnd_{0};
};

}  // namespace riverlink::device
