/*
 * Maps a level, held to the range, or a dialled number, matched strictly, to a playing strength.
 */
#include "engine/strength.h"

#include <algorithm>

namespace riverlink::engine {

Strength strengthOf(int level) {
  // Level 0 reads entry 0 and level 12 entry 7.
  return kStrengths[std::clamp(level, kLowestLevel, kHighestLevel) - kLowestLevel];
}

// "engine5" gives 5; "ENGINE9" and "ENGINE12" give nothing.
std::optional<int> engineNumberLevel(std::string_view number) {
  constexpr std::string_view kWord = "ENGINE";
  if (number.size() < kWord.size() || number.size() > kWord.size() + 1) return std::nullopt;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    char c = number[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kWord[i]) return std::nullopt;
  }
  if (number.size() == kWord.size()) return kDefaultLevel;
  char digit = number.back();
  if (digit < '0' + kLowestLevel || digit > '0' + kHighestLevel) return std::nullopt;
  return digit - '0';
}

}  // namespace riverlink::engine
