// What the three commands of riverlink-fen share: the command line as they read it, and the way
// each of them refuses.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "record/fen_notation.h"

namespace riverlink::fen {

inline constexpr int kRefused = 2;

struct Request {
  std::optional<std::string> slot, description, dir, game, move, letters;
  std::vector<std::string_view> positional;
  bool help = false, version = false;
};

struct Refusal {
  std::string message;
};

std::variant<Request, Refusal> parseArguments(std::span<const std::string_view> arguments);

// The one line on `err`; returns the exit status of a refusal.
int refuse(std::ostream& err, const std::string& message);

// The letters --letters asks for (nb when not given), or nothing for letters of no convention.
std::optional<record::PieceLetters> lettersOf(const Request& request);

}  // namespace riverlink::fen
