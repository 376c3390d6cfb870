// The command line of riverlink-fen: a saved game's play area printed as FEN, or a FEN written
// into a save slot for the game to load with F3.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace riverlink::fen {

// Exit status 0 on success; 2, with one line on `err` and nothing written, on any refusal.
int runFenCommand(std::span<const std::string_view> arguments, std::ostream& out,
                  std::ostream& err);

std::string fenUsageText();

}  // namespace riverlink::fen
