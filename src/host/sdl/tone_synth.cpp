#include "host/sdl/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace riverlink::host::sdl {

namespace {

// The polynomial band-limited step: the correction that rounds a jump of the naive square wave
// over one sample either side, taking away the harmonics that would fold back below Nyquist.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double square(double phase, double dt) {
  double value = phase < 0.5 ? 1.0 : -1.0;
  value += polyBlep(phase, dt);
  value -= polyBlep(std::fmod(phase + 0.5, 1.0), dt);
  return value;
}

}  // namespace

ToneSynth::ToneSynth(int sampleRate)
    : sampleRate_(sampleRate),
      rampStep_(static_cast<float>(kVolume / (kRampSeconds * sampleRate))) {}

void ToneSynth::start(int hz, device::Nanoseconds length) {
  double step = static_cast<double>(hz) / sampleRate_;
  // Above half the sample rate not even the fundamental can be carried.
  toneOn_ = hz > 0 && step < 0.5;
  if (toneOn_) phaseStep_ = step;
  samplesLeft_ = std::llround(static_cast<double>(length.count()) * sampleRate_ / 1e9);
}

void ToneSynth::stop() {
  samplesLeft_ = 0;
}

void ToneSynth::render(std::span<float> out) {
  for (float& sample : out) {
    bool sounding = toneOn_ && samplesLeft_ > 0;
    if (samplesLeft_ > 0) --samplesLeft_;
    gain_ = sounding ? std::min(kVolume, gain_ + rampStep_) : std::max(0.0f, gain_ - rampStep_);
    if (gain_ == 0) {
      sample = 0;
      continue;
    }
    sample = gain_ * static_cast<float>(square(phase_, phaseStep_));
    phase_ += phaseStep_;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace riverlink::host::sdl
