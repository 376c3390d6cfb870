// The one way to shorten the built-in modem's call times, for the tests that would otherwise wait
// them out: the environment variable RIVERLINK_TEST_TIME_DIVISOR, a whole number from 2 to 1000
// that divides every one of them. No user sets it by accident, and a program run with it says so.
#pragma once

#include <ostream>
#include <string_view>
#include <variant>

#include "app/options.h"
#include "hayes/call_times.h"

namespace riverlink::app {

inline constexpr const char* kTestTimeDivisorVariable = "RIVERLINK_TEST_TIME_DIVISOR";

// The call times that `value` (the variable's text; none when it is not set) asks for, or why
// it is refused.
std::variant<hayes::CallTimes, UsageError> callTimesFor(const char* value);

// The call times of this run, from the environment; `program` tells of shortened ones on `told`.
std::variant<hayes::CallTimes, UsageError> callTimesFromEnvironment(std::string_view program,
                                                                    std::ostream& told);

}  // namespace riverlink::app
