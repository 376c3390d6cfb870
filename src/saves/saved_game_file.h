// The saved game files "CC0.SAV" to "CC9.SAV": a description line (ended by 13, 10) and then the
// piece codes of the 117 used cells as raw bytes, column 1 to 13, within each row 1 to 9.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/pc.h"
#include "game/grid.h"

namespace riverlink::saves {

inline constexpr std::size_t kCellCount = 117;
inline constexpr int kSaveFileNumber = 2;

std::string savedGameName(char slot);

// The 117 cells in file order.
std::array<std::uint8_t, kCellCount> cellBytes(const game::Grid& grid);
void storeCellBytes(game::Grid& grid, const std::array<std::uint8_t, kCellCount>& cells);

// Writes the slot's file in the current directory of `files`; it replaces the old one only once
// it is complete.
void writeSavedGame(device::Files& files, char slot, const std::string& description,
                    const game::Grid& grid);
void writeSavedGame(device::Pc& pc, char slot, const std::string& description,
                    const game::Grid& grid);

// The grid bytes of a saved game file, or nothing when the file is missing, unreadable or has
// fewer than 117 bytes after its description line. The description itself is skipped.
std::optional<std::array<std::uint8_t, kCellCount>> readSavedCells(device::Files& files,
                                                                   std::string_view name);
std::optional<std::array<std::uint8_t, kCellCount>> readSavedCells(device::Pc& pc, char slot);

// Prints the slot's description at the cursor, whole and with a line end, however long it is,
// reading it piece by piece, every byte as its glyph. A missing or unreadable file prints as an
// empty description.
void printSavedDescription(device::Pc& pc, char slot);

}  // namespace riverlink::saves
