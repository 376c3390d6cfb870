// The speaker's single tone slot on the virtual clock.
#include <gtest/gtest.h>

#include "device/error_stop.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::ErrorStop;

TEST(SpeakerTest, ASecondToneWaitsForTheFirstToEnd) {
  testing::HeadlessPc machine;
  auto& speaker = machine.pc.speaker;
  speaker.playTone(1000, 2);
  EXPECT_DOUBLE_EQ(machine.host.tickNow(), 0);  // the first call returns at once
  speaker.playTone(500, 1);
  EXPECT_NEAR(machine.host.tickNow(), 2, 1e-6);  // the second returns at the first's end
  speaker.playTone(0, 1.5);                      // a silence also takes the slot
  speaker.playTone(523, 1);
  const auto& tones = machine.host.tones();
  ASSERT_EQ(tones.size(), 4u);
  EXPECT_EQ(tones[1].hz, 500);
  EXPECT_NEAR(tones[1].startTick, 2, 1e-6);
  EXPECT_NEAR(tones[1].lengthTicks, 1, 1e-6);
  EXPECT_EQ(tones[2].hz, 0);
  EXPECT_NEAR(tones[3].startTick, 4.5, 1e-6);
}

TEST(SpeakerTest, ZeroDurationSilencesAndFreesTheSlot) {
  testing::HeadlessPc machine;
  auto& speaker = machine.pc.speaker;
  speaker.playTone(1000, 5);
  speaker.playTone(13579, 0);
  speaker.playTone(500, 1);  // nothing sounds any more, so no wait
  EXPECT_DOUBLE_EQ(machine.host.tickNow(), 0);
  EXPECT_EQ(machine.host.toneFrequencies(), (std::vector<int>{1000, 500}));
}

TEST(SpeakerTest, IllegalTonesStop) {
  testing::HeadlessPc machine;
  auto& speaker = machine.pc.speaker;
  for (auto [hz, ticks] : {std::pair{1, 1.0}, {36, 1.0}, {-5, 1.0}, {1000, -1.0}}) {
    EXPECT_THROW(speaker.playTone(hz, ticks), ErrorStop) << hz << " Hz, " << ticks;
  }
  EXPECT_NO_THROW(speaker.playTone(37, 0.5));
  EXPECT_NO_THROW(speaker.playTone(32767, 0.5));
}

}  // namespace
}  // namespace riverlink
