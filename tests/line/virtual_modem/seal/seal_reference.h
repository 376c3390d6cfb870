// The other implementation's answers for the sealed call's unit tests: seal_reference.py on
// python3-spake2 and python3-cryptography, run once per question.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/caught_run.h"

namespace riverlink::line::virtual_modem::seal {

inline std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

inline std::string hexOf(std::span<const std::uint8_t> bytes) {
  return hexOf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::string bytesOfHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
  }
  return bytes;
}

inline std::string textOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The script's answer lines as (first word, the rest), in order.
inline std::vector<std::pair<std::string, std::string>> askReference(
    std::vector<std::string> words) {
  words.insert(words.begin(), {RIVERLINK_SEAL_PYTHON, RIVERLINK_SEAL_SCRIPTS "/seal_reference.py"});
  const testing::Outcome outcome = testing::runCaught(words);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::pair<std::string, std::string>> lines;
  std::size_t at = 0;
  while (at < outcome.out.size()) {
    std::size_t end = outcome.out.find('\n', at);
    if (end == std::string::npos) end = outcome.out.size();
    const std::string line = outcome.out.substr(at, end - at);
    const std::size_t space = line.find(' ');
    lines.emplace_back(line.substr(0, space),
                       space == std::string::npos ? "" : line.substr(space + 1));
    at = end + 1;
  }
  return lines;
}

// The value of each named line (the last of a name).
inline std::map<std::string, std::string> askReferenceValues(std::vector<std::string> words) {
  std::map<std::string, std::string> values;
  for (auto& [name, value] : askReference(std::move(words))) values[name] = value;
  return values;
}

}  // namespace riverlink::line::virtual_modem::seal
