// When a call beats and when it counts as gone.
#include <gtest/gtest.h>

#include "line/virtual_modem/call/call_heartbeat.h"

namespace riverlink {
namespace {

using hayes::Millis;
using line::virtual_modem::call::CallHeartbeat;

// Calling beatDue both asks and records: a true answer moves the next beat to 5000 ms after the
// time given, so 1000 leads to 6000 and 6000 to 11000. A beat is due from its exact deadline on,
// not one millisecond before.
TEST(CallHeartbeatTest, BeatsEveryIntervalAndLooksAgainInTime) {
  CallHeartbeat beat(Millis(1000));
  EXPECT_TRUE(beat.beatDue(Millis(1000))) << "the first beat at once";
  EXPECT_FALSE(beat.beatDue(Millis(5999)));
  EXPECT_EQ(beat.nextDeadline(), Millis(6000));
  EXPECT_TRUE(beat.beatDue(Millis(6000)));
  EXPECT_FALSE(beat.beatDue(Millis(6001))) << "one beat each interval";
  EXPECT_TRUE(beat.beatDue(Millis(11000)));
}

// A far side that has said it beats counts as gone once 45000 ms pass without a new frame, the
// limit itself included: last heard at 50000, it is still there at 94999 and gone at 95000.
TEST(CallHeartbeatTest, OnlyAFarSideThatBeatsIsHeldToItsSilence) {
  struct Case {
    const char* name;
    bool beats;
    Millis lastHeard, now;
    bool gone;
  } cases[] = {
      {"an older page that never beats", false, Millis(0), Millis(600000), false},
      {"a beating page heard just now", true, Millis(50000), Millis(50001), false},
      {"a beating page silent just under the limit", true, Millis(50000), Millis(94999), false},
      {"a beating page silent for the limit", true, Millis(50000), Millis(95000), true},
  };
  for (const auto& c : cases) {
    CallHeartbeat beat(Millis(0));
    beat.heard(1, c.beats, Millis(0));
    beat.heard(2, c.beats, c.lastHeard);  // a new frame came then
    // The repeated frame number 2 must not restart the silence, or the last case would never be
    // gone.
    beat.heard(2, c.beats, c.now);        // and none since
    EXPECT_EQ(beat.farSideGone(c.now), c.gone) << c.name;
  }
  CallHeartbeat beat(Millis(0));
  beat.heard(1, true, Millis(0));
  EXPECT_EQ(beat.nextDeadline(), Millis(0)) << "the first beat is due";
  beat.beatDue(Millis(0));
  EXPECT_EQ(beat.nextDeadline(), Millis(5000));
  // This puts the next beat at 49000, but frame 1 was heard at 0, so the silence limit at 45000 is
  // the nearer deadline.
  beat.beatDue(Millis(44000));
  EXPECT_EQ(beat.nextDeadline(), Millis(45000)) << "the silence limit comes before the beat";
}

}  // namespace
}  // namespace riverlink
