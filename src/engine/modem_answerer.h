// The engine adapter as the built-in modem's answerer of the computer's local numbers: what the
// programs plug into their modems.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hayes/local_answerer.h"

namespace riverlink::engine {

inline constexpr std::string_view kDefaultEnginePath = "/usr/games/fairy-stockfish";

// Answers with the UCI engine program `enginePath`; empty for the usual one.
std::shared_ptr<const hayes::LocalAnswerer> modemAnswerer(std::string enginePath);

// What the menu's prompt rows say when the engine `enginePath` cannot be had for `reason`.
std::string engineMissingNotice(const std::string& enginePath, const std::string& reason);

}  // namespace riverlink::engine
