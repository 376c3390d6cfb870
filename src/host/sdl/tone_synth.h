// The speaker's sound as samples: a band-limited square wave with short ramps at its start and
// end, so tones neither alias nor click. Plain state, no locking: the owner guards it.
#pragma once

#include <cstdint>
#include <span>

#include "device/host.h"

namespace riverlink::host::sdl {

class ToneSynth {
 public:
  static constexpr float kVolume = 0.2f;  // of full scale: a beep, not an alarm
  static constexpr double kRampSeconds = 0.002;

  explicit ToneSynth(int sampleRate);

  // Replaces whatever sounds. hz 0, or a pitch above what the sample rate can carry, is silence.
  void start(int hz, device::Nanoseconds length);
  void stop();
  void render(std::span<float> out);

  int sampleRate() const { return sampleRate_; }

 private:
  int sampleRate_;
  float rampStep_;
  double phase_ = 0;  // 0 to 1 over one period; kept across tones so a change of pitch is smooth
  double phaseStep_ = 0;  // of the tone sounding, or of the last one while it ramps down
  bool toneOn_ = false;
  std::int64_t samplesLeft_ = 0;
  float gain_ = 0;
};

}  // namespace riverlink::host::sdl
