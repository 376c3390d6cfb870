// The built-in modem's call times as the tests run them, a user's divided by kCallTimeDivisor:
// in process through ModemSettings, in the programs a test starts through the variable they
// read. So a test waits out a limit in a fraction of a user's time, and the limits keep their
// order. And how long a test watches for something that must not happen.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/test_times.h"
#include "hayes/call_times.h"

namespace riverlink::testing {

inline constexpr int kCallTimeDivisor = 4;
inline constexpr hayes::CallTimes kShortCallTimes = hayes::CallTimes{}.dividedBy(kCallTimeDivisor);

// What must not happen (a redial after a hang-up, bytes before their time) is watched for this
// long: with the short call times, such a thing would come well within it.
inline constexpr std::chrono::milliseconds kQuietSpell{1000};

// While one lives, the programs the test starts run with the short call times.
struct ProgramsOnShortCallTimes {
  ProgramsOnShortCallTimes() {
    ::setenv(app::kTestTimeDivisorVariable, std::to_string(kCallTimeDivisor).c_str(), 1);
  }
  ~ProgramsOnShortCallTimes() { ::unsetenv(app::kTestTimeDivisorVariable); }
  ProgramsOnShortCallTimes(const ProgramsOnShortCallTimes&) = delete;
  ProgramsOnShortCallTimes& operator=(const ProgramsOnShortCallTimes&) = delete;
};

}  // namespace riverlink::testing
