#include "saves/slot_files.h"

#include <algorithm>

#include "device/files.h"

namespace riverlink::saves {

using device::Ending;
using device::FileMode;
using saved_game::savedGameName;

namespace {

// The reader of the slot's file while it is open as the save file number.
saved_game::SavedGameReader openReader(device::Files& files) {
  return saved_game::SavedGameReader([&files](char* buffer, std::size_t size) {
    std::string bytes = files.readBytes(kSaveFileNumber, size);
    return static_cast<std::size_t>(std::copy(bytes.begin(), bytes.end(), buffer) - buffer);
  });
}

bool openForReading(device::Files& files, char slot) {
  if (!files.isReadable(savedGameName(slot))) return false;
  files.openFile(savedGameName(slot), FileMode::binary, kSaveFileNumber);
  return true;
}

}  // namespace

void writeSavedGame(device::Pc& pc, char slot, const std::string& description,
                    const game::Grid& grid) {
  auto& files = pc.files;
  files.openFile(savedGameName(slot), FileMode::output, kSaveFileNumber);
  files.printToFile(kSaveFileNumber,
                    saved_game::savedGameBytes(description, saved_game::cellBytes(grid)), false);
  files.closeFile(kSaveFileNumber);
}

std::optional<saved_game::Cells> readSavedCells(device::Pc& pc, char slot) {
  if (!openForReading(pc.files, slot)) return std::nullopt;
  auto cells = openReader(pc.files).cells();
  pc.files.closeFile(kSaveFileNumber);
  return cells;
}

// The description prints as one text would: on a new row when it does not fit the rest of
// this one, wrapping after that. Each later piece fits the row it lands on, so printing in
// pieces looks the same as printing it whole. A save file is anyone's: its control bytes show
// as their glyphs, so none can move the cursor off the slot's row, clear the list or ring.
void printSavedDescription(device::Pc& pc, char slot) {
  auto& screen = pc.screen;
  if (!openForReading(pc.files, slot)) return screen.printText("", Ending::lineEnd);
  auto roomOnRow = [&] {
    int left = screen.textColumns() - screen.textState().column + 1;
    return static_cast<std::size_t>(left > 0 ? left : screen.textColumns());
  };
  auto line = openReader(pc.files);
  std::size_t left = roomOnRow();
  std::string head = line.descriptionPiece(left + 1);
  screen.printGlyphs(head, Ending::none);
  while (!line.descriptionDone()) {
    screen.printGlyphs(line.descriptionPiece(roomOnRow()), Ending::none);
  }
  pc.files.closeFile(kSaveFileNumber);
  screen.printText("", Ending::lineEnd);
}

}  // namespace riverlink::saves
