// The call code: a short secret made afresh for every wait, without which no caller rings. It is
// given to the friend with the address, read out over the phone or typed, so it has two forms
// of the same value: six characters from an alphabet without look-alikes, and nine digits for
// diallers that take nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace riverlink::hayes {

// No 0/O, 1/I/L, 2/Z, 5/S, 8/B or U/V: nothing that reads as something else aloud or on paper.
inline constexpr std::string_view kCallCodeLetters = "ACDEFGHJKMNPQRTWXY34679";
inline constexpr std::size_t kCallCodeLength = 6;
inline constexpr std::size_t kCallCodeDigits = 9;

class CallCode {
 public:
  // 23^6 = 148,035,889 codes: the digits form needs nine digits.
  static constexpr std::uint32_t kCount = 148'035'889;

  // Values past kCount are taken modulo it.
  explicit CallCode(std::uint32_t value) : value_(value % kCount) {}

  std::string letters() const;  // "K7P4QX"
  std::string digits() const;   // "012345678"
  std::uint32_t value() const { return value_; }
  friend bool operator==(const CallCode&, const CallCode&) = default;

 private:
  std::uint32_t value_;
};

// Either form, as a person may type it: any case, with spaces or dashes between the characters.
// Empty for anything else.
std::optional<CallCode> parseCallCode(std::string_view text);

}  // namespace riverlink::hayes
