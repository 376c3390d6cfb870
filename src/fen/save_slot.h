// The save slots as riverlink-fen reads and writes them itself, in the ways the game's file
// service does: the same file names in any letter case, the same bytes, and a slot written
// whole or not at all.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "fen/fen_request.h"
#include "game/grid.h"
#include "saved_game/saved_game_file.h"

namespace riverlink::fen {

// The slot of --write and the description going with it.
std::optional<Refusal> checkSlot(const Request& request);

// The position into the slot of --write in the folder of --dir, after every check has passed;
// returns the exit status.
int writePosition(const Request& request, game::Grid grid, bool blackToMove,
                  const std::string& description, std::ostream& err);

// The cells of the saved game file `name`, or why not.
std::variant<saved_game::Cells, Refusal> readSavedGameFile(std::string_view name);

}  // namespace riverlink::fen
