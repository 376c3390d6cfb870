// The computer's strengths, 1 (a beginner's) to 8 (the engine at its best), which the modem's
// local numbers dial: ENGINE for the usual strength, ENGINE1 to ENGINE8.
#pragma once

#include <chrono>

namespace riverlink::engine {

inline constexpr int kLowestLevel = 1, kHighestLevel = 8;
inline constexpr int kDefaultLevel = 3;

struct Strength {
  int level;
  int skill;  // the engine's "Skill Level", -20 to 20
  std::chrono::milliseconds moveTime;
};

// Each level thinks longer and plays more accurately than the one before.
inline constexpr Strength kStrengths[] = {
    {1, -12, std::chrono::milliseconds(60)},  {2, -6, std::chrono::milliseconds(100)},
    {3, 0, std::chrono::milliseconds(200)},   {4, 5, std::chrono::milliseconds(300)},
    {5, 10, std::chrono::milliseconds(500)},  {6, 15, std::chrono::milliseconds(800)},
    {7, 20, std::chrono::milliseconds(1200)}, {8, 20, std::chrono::milliseconds(2500)},
};

// The strength of level 1 to 8; other levels are held to that range.
Strength strengthOf(int level);

}  // namespace riverlink::engine
