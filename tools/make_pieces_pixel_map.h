// Reads the drawn pieces, kept as text so that they can be looked at and touched up in any
// editor: 40 lines of 40 characters, '.' off the piece, ' ' white, '#' in the side's colour.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>

#include "make_pieces_disc.h"

namespace riverlink::tools {

// Throws std::runtime_error naming `source` and the line and column of the first fault: a line
// of the wrong length, an unknown character, or a '.' that does not follow the disc's outline
// (the drawn pieces must grab exactly like the character pieces).
PiecePicture readPixelMap(std::istream& in, const std::string& source, std::uint8_t sideColour);
PiecePicture readPixelMapFile(const std::filesystem::path& file, std::uint8_t sideColour);

}  // namespace riverlink::tools
