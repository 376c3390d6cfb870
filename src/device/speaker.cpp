#include "device/speaker.h"

#include <chrono>

#include "device/clock.h"
#include "device/error_stop.h"

namespace riverlink::device {

void Speaker::playTone(int frequency, double ticks) {
  constexpr std::string_view op = "playTone";
  if (ticks < 0) errorStop(errors::kIllegalFunctionCall, op);
  if (ticks == 0) return stop();
  if (frequency < 0 || (frequency >= 1 && frequency <= 36) || frequency > 32767) {
    errorStop(errors::kIllegalFunctionCall, op);
  }
  Nanoseconds start = host_.now();
  if (start < toneEnd_) {
    while (host_.now() < toneEnd_) host_.waitUntil(toneEnd_);
    // The new tone starts where the old one ended, so tones in a row keep their rhythm.
    start = toneEnd_;
  }
  toneEnd_ = start + ticksToDuration(ticks);
  host_.startTone(frequency, toneEnd_ - host_.now());
}

// The console bell: a short tone outside the slot, so it never delays the system.
void Speaker::bell() {
  host_.startTone(800, std::chrono::milliseconds(250));
}

void Speaker::stop() {
  toneEnd_ = Nanoseconds(0);
  host_.stopTone();
}

}  // namespace riverlink::device
