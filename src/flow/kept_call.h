// What a program keeps of a call that can come back, so that the same program started again in
// it (a page reloaded in the call) shows the game as it stood and dials the call again: the
// port, the pieces, the board, the changes counted for the return, and what to dial. One line
// of text; read back, it is outside input, and anything that is not exactly such a note is none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/pc.h"
#include "game/game_state.h"
#include "saved_game/saved_game_file.h"

namespace riverlink::flow {

struct KeptCall {
  char port = '1';  // '1' to '4'
  int pieceSet = 1;
  std::string address;  // what the line dials to come back ("host:port/CODE")
  std::array<std::uint8_t, saved_game::kCellCount> cells{};
  std::uint32_t made = 0, applied = 0;
  std::optional<std::int64_t> lastMadeAt;  // the last change made here, wall-clock ms since 1970
  friend bool operator==(const KeptCall&, const KeptCall&) = default;
};

inline constexpr std::size_t kLongestKeptAddress = 300;

std::string writeKeptCall(const KeptCall& call);
std::optional<KeptCall> readKeptCall(std::string_view note);

// After each turn of the game screen: the host keeps the note of the call as it stands while
// this PC dialled a call that can come back, and forgets it once the call is over.
void keepCall(device::Pc& pc, game::GameState& state);
// The game as a kept note has it, its call dialled again; false (and the note forgotten) when
// the port's line cannot bring it back.
bool resumeKeptCall(device::Pc& pc, game::GameState& state, const KeptCall& call);

}  // namespace riverlink::flow
