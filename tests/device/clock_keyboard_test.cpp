// The clock tick and the keyboard buffer.
#include <gtest/gtest.h>

#include "device/clock.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

TEST(ClockTest, TicksEighteenPointTwoTimesASecond) {
  // Ten seconds cannot tell 18.2 from the finer rate of the PC timer, but an hour can: exactly
  // 18.2 would give 65520, not 65543.
  EXPECT_EQ(device::tickAt(std::chrono::seconds(10)), 182);
  EXPECT_EQ(device::tickAt(std::chrono::seconds(3600)), 65543);
  // startOfTick must give the first nanosecond of its tick, so one nanosecond earlier still counts
  // as the tick before.
  EXPECT_EQ(device::tickAt(device::startOfTick(1000)), 1000);
  EXPECT_EQ(device::tickAt(device::startOfTick(1000) - device::Nanoseconds(1)), 999);
}

TEST(ClockTest, WaitTicksWaitsWholeTicks) {
  testing::HeadlessPc machine;
  machine.pc.clock.waitTicks(0);
  EXPECT_EQ(machine.pc.clock.ticks(), 0);
  machine.pc.clock.waitTicks(1);
  EXPECT_EQ(machine.pc.clock.ticks(), 1);
  machine.pc.clock.waitTicks(18);
  EXPECT_EQ(machine.pc.clock.ticks(), 19);
}

TEST(KeyboardTest, ReadKeyNeverWaitsAndExtendedKeysComeInTwoHalves) {
  testing::HeadlessPc machine;
  auto& keyboard = machine.pc.keyboard;
  EXPECT_EQ(keyboard.readKey(), "");
  // The string is built from a character list because a plain literal would end at its leading
  // zero. readKey hands over both halves at once, while waitKey returns one byte per call and
  // keeps the second for the next.
  keyboard.pushKey(std::string{'\0', 72});
  EXPECT_EQ(keyboard.readKey(), (std::string{'\0', 72}));
  keyboard.pushKey(std::string{'\0', 59});
  EXPECT_EQ(keyboard.waitKey(), 0);
  EXPECT_EQ(keyboard.waitKey(), 59);  // without waiting: the script is empty
}

TEST(KeyboardTest, WaitKeyWaitsForTheScriptAndFlushDiscards) {
  testing::HeadlessPc machine;
  // Delays add up: "a" comes at tick 3 and "b" at tick 5, inside the wait that runs to tick 8.
  machine.host.key("a", 3).key("b", 2);
  EXPECT_EQ(machine.pc.keyboard.waitKey(), 'a');
  EXPECT_EQ(machine.pc.clock.ticks(), 3);
  machine.pc.clock.waitTicks(5);  // "b" arrives during the wait
  machine.pc.keyboard.flushKeyboard();
  EXPECT_EQ(machine.pc.keyboard.readKey(), "");
  EXPECT_THROW(machine.pc.keyboard.waitKey(), host::headless::ScriptEnded);
}

TEST(KeyboardTest, AFullBufferDropsFurtherKeys) {
  testing::HeadlessPc machine;
  auto& keyboard = machine.pc.keyboard;
  // Of 26 keys the first 15 stay, "a" to "o"; a full buffer drops the newest key, not the oldest.
  for (char c = 'a'; c <= 'z'; ++c) keyboard.pushKey(std::string(1, c));
  std::string typed;
  for (auto key = keyboard.readKey(); !key.empty(); key = keyboard.readKey()) typed += key;
  EXPECT_EQ(typed, "abcdefghijklmno");
}

}  // namespace
}  // namespace riverlink
