// Two boards of one call that disagree (both players moved the same piece at once, a message
// lost): each PC gives its line its board's digest, watches the far side's, and when the two
// differ for longer than a move takes to cross, the board to keep is sent as a loaded game is
// sent, and both players are told in words.
#pragma once

#include <string_view>

#include "device/pc.h"
#include "game/game_state.h"

namespace riverlink::link {

// The words on both message bars when one board was brought level with the other.
inline constexpr std::string_view kBoardTakenBack =
    "Both boards moved at once: the board now shows your friend's move";
inline constexpr std::string_view kBoardKept =
    "Both boards moved at once: your friend's board now shows your move";

// Each turn while the game screen runs: this board's digest to the line (none once the link is
// closed), and the comparison with the far side's.
void levelDisagreement(device::Pc& pc, game::GameState& state);

// The other PC's board has just replaced this one: while the two disagreed, that was the
// levelling, and the player hears of it.
void positionArrived(device::Pc& pc, game::GameState& state);

// Shows `words` below the message bar, as what the last levelling did.
void tellLevelled(device::Pc& pc, game::GameState& state, std::string_view words);

}  // namespace riverlink::link
