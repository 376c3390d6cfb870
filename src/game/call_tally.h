// What a PC keeps of its call so that the two boards can be brought level when the call comes
// back after a drop: the board changes made here, the other PC's changes applied here, and
// when this PC last made one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace riverlink::game {

inline constexpr std::size_t kHeldMessages = 16;

struct CallTally {
  std::uint32_t made = 0;     // moves, new positions and loaded positions made on this PC
  std::uint32_t applied = 0;  // the other PC's, as they were applied here
  std::optional<std::chrono::nanoseconds> lastMade;  // host time of the last one made here
  std::uint32_t returnsLevelled = 0;  // how often the call came back and was brought level
  std::vector<std::string> lineRows;  // what the line says while the call is down, as shown
  std::string levelNote;  // what the last levelling of the two boards did, in words, as shown
  // Message lines typed while the call was down, oldest first, to send once it is back and
  // levelled; past kHeldMessages the oldest is given up.
  std::vector<std::string> heldMessages;
  // Since when the far side's board digest has differed from this board's, both unchanged, on
  // the host clock; and the two digests.
  std::optional<std::chrono::nanoseconds> disagreeingSince;
  std::uint64_t disagreeingHere = 0, disagreeingThere = 0;
  bool resumableCall = false;        // the call could come back: the line tells its end
  std::vector<std::string> endRows;  // how the call ended, once it is over
  std::string keptNote;              // what the host keeps of the call now, for a restart
  std::optional<std::chrono::nanoseconds> keptLastMade;  // lastMade when keptLastMadeAt was set
  std::int64_t keptLastMadeAt = 0;  // lastMade on the wall clock (ms since 1970), for the note
};

}  // namespace riverlink::game
