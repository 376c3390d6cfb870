/*
 * Repeats a key until the program reacts, and keeps a record of each repeat. Both loops give the
 * key through one callback and ask through another whether it worked, calling noteRetry before
 * every press but the first. The notes gather in a list shared with a gtest listener, which prints
 * and empties it when the test ends.
 */
#include "retry_note.h"

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>
#include <vector>

namespace riverlink::e2e {

namespace {

std::mutex mutex;
std::vector<std::string> retries;  // those of the test that runs

// At the end of each test: the retries it needed, if any, in its output and its XML result.
class RetryReporter : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    std::lock_guard lock(mutex);
    if (retries.empty()) return;
    std::cerr << "[ RETRIED  ] " << test.test_suite_name() << "." << test.name() << " needed "
              << retries.size() << (retries.size() == 1 ? " retry:" : " retries:") << "\n";
    for (const auto& what : retries) std::cerr << "               " << what << "\n";
    // Emptied here so that the next test does not report these retries as its own.
    retries.clear();
  }
};

}  // namespace

void noteRetry(const std::string& what) {
  // A static's initialiser runs once, so the listener is added at the first retry and never twice;
  // gtest then owns it.
  static const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RetryReporter);
    return true;
  }();
  (void)registered;
  std::lock_guard lock(mutex);
  retries.push_back(what);
  std::cerr << "[ RETRY    ] " << what << std::endl;
  ::testing::Test::RecordProperty("retries", static_cast<int>(retries.size()));
}

std::optional<int> giveUntilEnded(
    const std::string& key, const std::function<void()>& give,
    const std::function<std::optional<int>(std::chrono::milliseconds)>& waitForExit,
    std::chrono::milliseconds each) {
  std::optional<int> status;
  // At most four presses: with `each` at 10 s, a program that never ends costs about 40 s and
  // gives nothing back.
  for (int i = 0; i < 4 && !status; ++i) {
    if (i > 0) {
      noteRetry(key + " given again: the program had not ended within " +
                std::to_string(each.count()) + " ms");
    }
    give();
    status = waitForExit(each);
  }
  return status;
}

bool giveUntilShown(const std::string& key, const std::function<void()>& give,
                    const std::function<bool(std::chrono::milliseconds)>& shown,
                    std::chrono::milliseconds limit, std::chrono::milliseconds settle) {
  auto end = std::chrono::steady_clock::now() + limit;
  // The limit is checked only before a press, so the last press still gets its full `settle` and
  // the call may return somewhat after `limit`.
  for (int presses = 1; std::chrono::steady_clock::now() < end; ++presses) {
    if (presses > 1)
      noteRetry(key + " given again (press " + std::to_string(presses) +
                "): the screen did not change as awaited");
    give();
    if (shown(settle)) return true;
  }
  return false;
}

}  // namespace riverlink::e2e
