// When the real host pumps the desktop's events and when it sleeps: a pump at most once a pump
// interval, a sleep only after a run of idle polls, and at once again after a sleep that
// nothing ended; how long a sleep lasts.
#include "host/window/idle_policy.h"

#include <gtest/gtest.h>

#include "device/clock.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using host::window::IdlePolicy;

TEST(IdlePolicyTest, PumpsAtMostOnceAPumpInterval) {
  IdlePolicy policy(true);
  EXPECT_TRUE(policy.poll(0us, false));  // the first poll at once
  EXPECT_FALSE(policy.poll(500us, false));
  EXPECT_FALSE(policy.poll(999us, true));
  EXPECT_TRUE(policy.poll(1ms, true));
  EXPECT_FALSE(policy.poll(1500us, true));
  EXPECT_TRUE(policy.poll(2100us, false));
}

TEST(IdlePolicyTest, SleepsOnlyAfterARunOfIdlePolls) {
  IdlePolicy policy(true);
  policy.poll(0ms, true);
  EXPECT_FALSE(policy.shouldSleep(1ms));
  EXPECT_TRUE(policy.shouldSleep(2ms));

  policy.poll(3ms, false);  // a poll that found something starts the run again
  EXPECT_FALSE(policy.shouldSleep(3ms));
  policy.poll(4ms, true);
  EXPECT_FALSE(policy.shouldSleep(5ms));
  EXPECT_TRUE(policy.shouldSleep(6ms));

  policy.activity();  // input, a wake-up or a drawing
  EXPECT_FALSE(policy.shouldSleep(7ms));
  policy.poll(7ms, true);
  EXPECT_FALSE(policy.shouldSleep(8ms));
  EXPECT_TRUE(policy.shouldSleep(9ms));
}

TEST(IdlePolicyTest, AfterAQuietSleepTheNextIdlePollSleepsAgainAtOnce) {
  IdlePolicy policy(true);
  policy.poll(0ms, true);
  ASSERT_TRUE(policy.shouldSleep(2ms));
  policy.slept(50ms, false);
  EXPECT_TRUE(policy.poll(50ms, true)) << "pumps again although it just did";
  EXPECT_TRUE(policy.shouldSleep(50ms));

  policy.slept(100ms, true);  // something came
  EXPECT_FALSE(policy.poll(100ms, true));
  EXPECT_TRUE(policy.poll(101ms, true));
  EXPECT_FALSE(policy.shouldSleep(101ms));

  policy.slept(150ms, false);
  EXPECT_FALSE(policy.poll(150ms, false)) << "a busy poll ends the sleepiness";
  EXPECT_TRUE(policy.poll(151ms, true));
  EXPECT_FALSE(policy.shouldSleep(151ms));
}

// The page yields to the browser only every 8 ms while busy, but a program that waits must
// not spin out the rest of those 8 ms before it sleeps.
TEST(IdlePolicyTest, ARunLongEnoughToSleepPumpsWithoutWaitingForThePumpInterval) {
  IdlePolicy policy(true, 8ms);
  EXPECT_TRUE(policy.poll(0ms, true));
  EXPECT_FALSE(policy.poll(1ms, true));
  EXPECT_TRUE(policy.poll(2ms, true));
  EXPECT_TRUE(policy.shouldSleep(2ms));
  policy.slept(3ms, true);  // something came: busy again, at the pump interval
  EXPECT_FALSE(policy.poll(10ms, false));
  EXPECT_TRUE(policy.poll(11ms, false));
}

TEST(IdlePolicyTest, NeverSleepsWhenSleepIsNotAllowed) {
  IdlePolicy policy(false);
  policy.poll(0ms, true);
  EXPECT_TRUE(policy.poll(10ms, true));
  EXPECT_FALSE(policy.shouldSleep(1s));
}

TEST(IdlePolicyTest, ASleepLastsToTheNextTickOrTheFrameTimer) {
  const device::Nanoseconds tick = device::startOfTick(1);  // about 55 ms
  EXPECT_EQ(host::window::sleepLength(0ms, std::nullopt), tick);
  EXPECT_EQ(host::window::sleepLength(10ms, std::nullopt), tick - 10ms);
  EXPECT_EQ(host::window::sleepLength(tick, std::nullopt), device::startOfTick(2) - tick);
  EXPECT_EQ(host::window::sleepLength(10ms, 5ms), 5ms);
  EXPECT_EQ(host::window::sleepLength(10ms, 1s), tick - 10ms);
  EXPECT_EQ(host::window::sleepLength(10ms, 0ms), 0ms);
}

TEST(IdlePolicyTest, SleepsInWholeMillisecondsRoundedUp) {
  struct Case {
    device::Nanoseconds length;
    std::uint32_t ms;
  };
  for (auto [length, ms] : {Case{-5ms, 0}, Case{0ns, 0}, Case{1ns, 1}, Case{1ms, 1},
                            Case{1500us, 2}, Case{250ms, 250}, Case{10s, 250}}) {
    EXPECT_EQ(host::window::sleepMilliseconds(length), ms) << length.count() << " ns";
  }
}

}  // namespace
}  // namespace riverlink
