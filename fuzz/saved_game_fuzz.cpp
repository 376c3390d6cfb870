// Any saved game file: listed in the load dialog and loaded, and read as bytes handed over a
// few at a time, which must find the same cells.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_pc.h"
#include "saved_game/saved_game_file.h"
#include "saves/slot_files.h"

using namespace riverlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFuzzFile("CC0.SAV", data, size);
  fuzz::FuzzPc f;
  f.pc.screen.setScreenMode(device::ScreenMode::colour640x480);
  f.pc.screen.setTextPosition(11, 12);
  saves::printSavedDescription(f.pc, '0');
  auto cells = saves::readSavedCells(f.pc, '0');
  if (cells) {
    game::Grid grid;
    saved_game::storeCellBytes(grid, *cells);
  }
  std::size_t at = 0, chunk = size % 7 + 1;
  saved_game::SavedGameReader reader([&](char* buffer, std::size_t most) {
    std::size_t n = std::min({chunk, most, size - at});
    std::copy_n(data + at, n, buffer);
    at += n;
    return n;
  });
  while (!reader.descriptionDone()) reader.descriptionPiece(chunk + 3);
  if (reader.cells() != cells) std::abort();
  return 0;
}
