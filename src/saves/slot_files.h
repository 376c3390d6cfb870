// The save slots of the game's folder, through the emulated PC's file service: the slot files
// written, their cells read back and their descriptions listed.
#pragma once

#include <optional>
#include <string>

#include "device/pc.h"
#include "game/grid.h"
#include "saved_game/saved_game_file.h"

namespace riverlink::saves {

inline constexpr int kSaveFileNumber = 2;

// Writes the slot's file in the current directory; it replaces the old one only once it is
// complete.
void writeSavedGame(device::Pc& pc, char slot, const std::string& description,
                    const game::Grid& grid);

// The cells of the slot's file, or nothing when the file is missing, unreadable or has fewer
// than 117 bytes after its description line. The description itself is skipped.
std::optional<saved_game::Cells> readSavedCells(device::Pc& pc, char slot);

// Prints the slot's description at the cursor, whole and with a line end, however long it is,
// reading it piece by piece, every byte as its glyph. A missing or unreadable file prints as an
// empty description.
void printSavedDescription(device::Pc& pc, char slot);

}  // namespace riverlink::saves
