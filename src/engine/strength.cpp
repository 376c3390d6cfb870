/*
 * Clamps a level and picks its table row: 0 gives level 1's, 12 level 8's.
 */
#include "engine/strength.h"

#include <algorithm>

namespace riverlink::engine {

Strength strengthOf(int level) {
  return kStrengths[std::clamp(level, kLowestLevel, kHighestLevel) - kLowestLevel];
}

}  // namespace riverlink::engine
