// When the host presents: changes at most once a refresh, blinking only while something blinks.
#include "host/window/present_schedule.h"

#include <gtest/gtest.h>

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using host::window::PresentSchedule;

constexpr device::Nanoseconds kRefresh = 16ms;

TEST(PresentScheduleTest, ChangesWaitForTheNextRefresh) {
  PresentSchedule schedule(kRefresh);
  EXPECT_TRUE(schedule.due(0ms, {0}));  // the first frame at once
  schedule.presented(0ms, {1}, true, false);
  EXPECT_FALSE(schedule.due(100ms, {1}));
  EXPECT_EQ(schedule.nextTimer(100ms, {1}), std::nullopt);  // only input can change anything now
  EXPECT_TRUE(schedule.due(100ms, {2}));
  schedule.presented(100ms, {2}, true, false);
  EXPECT_FALSE(schedule.due(105ms, {3}));
  EXPECT_EQ(schedule.nextTimer(105ms, {3}), 11ms);
  EXPECT_TRUE(schedule.due(116ms, {3}));
  schedule.invalidate();
  EXPECT_TRUE(schedule.due(200ms, {2}));
}

TEST(PresentScheduleTest, ThePointerAloneMakesAFrame) {
  PresentSchedule schedule(kRefresh);
  schedule.presented(0ms, {5, 1}, true, false);
  EXPECT_FALSE(schedule.due(100ms, {5, 1}));
  EXPECT_TRUE(schedule.due(100ms, {5, 2}));  // moved, or a new shape
  EXPECT_TRUE(schedule.due(100ms, {5, 0}));  // no longer drawn
  schedule.presented(100ms, {5, 2}, true, false);
  EXPECT_FALSE(schedule.due(110ms, {5, 3}));  // still once a refresh at most
  EXPECT_EQ(schedule.nextTimer(110ms, {5, 3}), 6ms);
}

TEST(PresentScheduleTest, BlinkTurnsOnlyWhileSomethingBlinks) {
  PresentSchedule schedule(kRefresh);
  schedule.presented(0ms, {1}, host::window::blinkOnAt(0ms), true);
  const auto turn = host::window::kBlinkHalfPeriod;
  EXPECT_FALSE(schedule.due(turn - 1ms, {1}));
  EXPECT_EQ(schedule.nextTimer(100ms, {1}), turn - 100ms);
  EXPECT_TRUE(schedule.due(turn, {1}));
  schedule.presented(turn, {1}, host::window::blinkOnAt(turn), false);
  EXPECT_FALSE(schedule.due(3 * turn, {1}));
  EXPECT_EQ(schedule.nextTimer(3 * turn, {1}), std::nullopt);
}

}  // namespace
}  // namespace riverlink
