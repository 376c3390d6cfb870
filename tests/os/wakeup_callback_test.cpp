// The wake-up a line calls from its own thread: no lock is held during the call, and replacing
// it waits for a call in progress, so what the old one refers to may go at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "os/wakeup_callback.h"

namespace riverlink {
namespace {

using os::WakeupCallback;
using namespace std::chrono_literals;

TEST(WakeupCallbackTest, ReplacingItWaitsForTheCallInProgressAndNoneFollows) {
  WakeupCallback wake;
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  std::atomic<int> calls{0};
  wake.set([&] {
    if (calls++ == 0) {
      entered.set_value();
      released.wait();
    }
  });
  std::thread line([&] { wake.call(); });
  entered.get_future().wait();

  // The call in progress holds no lock: a second call gets through meanwhile.
  wake.call();
  EXPECT_EQ(calls, 2);

  auto replaced = std::async(std::launch::async, [&] { wake.set({}); });
  EXPECT_EQ(replaced.wait_for(100ms), std::future_status::timeout) << "did not wait for the call";
  release.set_value();
  EXPECT_EQ(replaced.wait_for(10s), std::future_status::ready);
  line.join();
  wake.call();  // nothing set: nothing called
  EXPECT_EQ(calls, 2);
}

TEST(WakeupCallbackTest, TheCallbackMayReplaceItself) {
  WakeupCallback wake;
  int calls = 0;
  wake.set([&] {
    ++calls;
    wake.set({});
  });
  auto done = std::async(std::launch::async, [&] {
    wake.call();
    wake.call();
  });
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "deadlocked";
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace riverlink
