/*
 * Writes a call code as letters or digits and reads either form back; both are the same number, in
 * base 23 and base 10, highest place first.
 */
#include "hayes/call_code.h"

namespace riverlink::hayes {

namespace {

constexpr std::uint32_t kBase = static_cast<std::uint32_t>(kCallCodeLetters.size());

char toUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// Filled from the right, with A as zero: 24 is 1 * 23 + 1 and gives "AAAACC".
std::string CallCode::letters() const {
  std::string text(kCallCodeLength, ' ');
  std::uint32_t rest = value_;
  for (std::size_t i = kCallCodeLength; i-- > 0;) {
    text[i] = kCallCodeLetters[rest % kBase];
    rest /= kBase;
  }
  return text;
}

std::string CallCode::digits() const {
  std::string text(kCallCodeDigits, '0');
  std::uint32_t rest = value_;
  for (std::size_t i = kCallCodeDigits; i-- > 0;) {
    text[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  return text;
}

std::optional<CallCode> parseCallCode(std::string_view text) {
  std::string packed;
  for (char c : text) {
    if (c == ' ' || c == '-') continue;
    // Bounds what is stored for overlong input; ten characters already match neither length below.
    if (packed.size() > kCallCodeDigits) return std::nullopt;
    packed += toUpper(c);
  }
  std::uint64_t value = 0;
  if (packed.size() == kCallCodeDigits) {
    for (char c : packed) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Nine digits can exceed the last code; unchecked, the constructor's modulo would read
    // "148035889" as code 0.
    if (value >= CallCode::kCount) return std::nullopt;
    return CallCode(static_cast<std::uint32_t>(value));
  }
  if (packed.size() != kCallCodeLength) return std::nullopt;
  for (char c : packed) {
    auto at = kCallCodeLetters.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    value = value * kBase + at;
  }
  return CallCode(static_cast<std::uint32_t>(value));
}

}  // namespace riverlink::hayes
