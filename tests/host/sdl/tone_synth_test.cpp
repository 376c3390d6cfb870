// The speaker's samples: the pitch and length asked for, silences, and soft edges.
#include "host/sdl/tone_synth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using host::sdl::ToneSynth;

constexpr int kRate = 48000;
constexpr int kRampSamples = static_cast<int>(ToneSynth::kRampSeconds * kRate);

std::vector<float> render(ToneSynth& synth, int samples) {
  std::vector<float> out(samples);
  synth.render(out);
  return out;
}

// A period has one step from zero or below to above it, so over one second of samples the count is
// the frequency. A rise at the very first sample has no predecessor and is missed, hence the
// tolerance of 1 in the callers.
int risingCrossings(const std::vector<float>& v) {
  int count = 0;
  for (std::size_t i = 1; i < v.size(); ++i) count += v[i - 1] <= 0 && v[i] > 0;
  return count;
}

// Gives -1 when the whole buffer is silent.
int lastAudible(const std::vector<float>& v) {
  for (int i = static_cast<int>(v.size()) - 1; i >= 0; --i) {
    if (std::abs(v[i]) > 1e-6f) return i;
  }
  return -1;
}

TEST(ToneSynthTest, PeriodFollowsTheFrequencyAlsoWhenATonesReplacesAnother) {
  for (int hz : {37, 440, 1000, 4186}) {
    ToneSynth synth(kRate);
    // Two seconds outlast the one second rendered, so the next start replaces a tone that is still
    // sounding.
    synth.start(hz, 2s);
    EXPECT_NEAR(risingCrossings(render(synth, kRate)), hz, 1) << hz;
    synth.start(hz * 2, 2s);
    EXPECT_NEAR(risingCrossings(render(synth, kRate)), hz * 2, 1) << hz << " then " << hz * 2;
  }
}

TEST(ToneSynthTest, LengthFollowsTheDuration) {
  for (auto length : {10ms, 250ms, 1000ms}) {
    ToneSynth synth(kRate);
    synth.start(440, length);
    auto samples = render(synth, 2 * kRate);
    // For 250 ms this is 12000 samples; with 48000 / 440 = 109 the last audible one may lie no
    // earlier than 11891.
    int expected = static_cast<int>(std::chrono::duration<double>(length).count() * kRate);
    // A half period may fall silent on a zero crossing; the release ramp follows the end.
    EXPECT_GE(lastAudible(samples), expected - kRate / 440) << length.count();
    EXPECT_LE(lastAudible(samples), expected + kRampSamples) << length.count();
  }
}

TEST(ToneSynthTest, SilencesAndSoftEdges) {
  ToneSynth synth(kRate);
  for (int hz : {0, 30000}) {  // a silence, and a pitch beyond what 48 kHz can carry
    synth.start(hz, 100ms);
    EXPECT_EQ(lastAudible(render(synth, kRate / 5)), -1) << hz;
  }

  synth.start(440, 1s);
  auto attack = render(synth, kRate / 10);
  float loudest = 0;
  for (int i = 0; i < static_cast<int>(attack.size()); ++i) {
    // Counting from i + 1 allows the first sample one step of the ramp already.
    float envelope = ToneSynth::kVolume * std::min(1.0f, static_cast<float>(i + 1) / kRampSamples);
    ASSERT_LE(std::abs(attack[i]), envelope + 1e-4f) << "sample " << i;
    loudest = std::max(loudest, std::abs(attack[i]));
  }
  // The envelope is only an upper bound, which silence would pass too.
  EXPECT_GT(loudest, ToneSynth::kVolume * 0.9f);

  synth.stop();
  auto release = render(synth, kRate / 10);
  for (int i = 0; i < static_cast<int>(release.size()); ++i) {
    // Sample 0 may still have full volume; from kRampSamples on the bound is zero.
    float envelope =
        ToneSynth::kVolume * std::max(0.0f, 1.0f - static_cast<float>(i) / kRampSamples);
    ASSERT_LE(std::abs(release[i]), envelope + 1e-4f) << "sample " << i << " after the stop";
  }
}

}  // namespace
}  // namespace riverlink
