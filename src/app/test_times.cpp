/*
 * Turns the test divisor's text into call times: callTimesFromEnvironment fetches the variable and
 * callTimesFor parses and checks it, giving back either the times or a usage error.
 */
#include "app/test_times.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace riverlink::app {

namespace {

constexpr int kLeastDivisor = 2, kMostDivisor = 1000;

}  // namespace

std::variant<hayes::CallTimes, UsageError> callTimesFor(const char* value) {
  if (!value) return hayes::CallTimes{};
  const std::string_view text(value);
  int divisor = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), divisor);
  // Parsing stops at the first character that does not fit a whole number, so "10x" and "2.5"
  // leave end short of the text and are refused, as are an overflowing number and a variable set
  // to nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      divisor < kLeastDivisor || divisor > kMostDivisor) {
    return UsageError{std::string(kTestTimeDivisorVariable) + " is for tests and must be a whole " +
                      "number from " + std::to_string(kLeastDivisor) + " to " +
                      std::to_string(kMostDivisor) + ", not '" + std::string(text) + "'"};
  }
  return hayes::CallTimes{}.dividedBy(divisor);
}

std::variant<hayes::CallTimes, UsageError> callTimesFromEnvironment(std::string_view program,
                                                                    std::ostream& told) {
  const char* value = std::getenv(kTestTimeDivisorVariable);
  auto times = callTimesFor(value);
  // A refused value is not announced here; its message goes back in the result.
  if (value && std::holds_alternative<hayes::CallTimes>(times)) {
    told << program << ": " << kTestTimeDivisorVariable << "=" << value
         << ": for tests, the built-in modem's call times are " << value
         << " times shorter than a user's" << std::endl;
  }
  return times;
}

}  // namespace riverlink::app
