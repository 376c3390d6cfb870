// Any saved game file: listed in the load dialog and loaded.
#include <cstddef>
#include <cstdint>

#include "fuzz_pc.h"
#include "saves/slot_files.h"

using namespace riverlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFuzzFile("CC0.SAV", data, size);
  fuzz::FuzzPc f;
  f.pc.screen.setScreenMode(device::ScreenMode::colour640x480);
  f.pc.screen.setTextPosition(11, 12);
  saves::printSavedDescription(f.pc, '0');
  if (auto cells = saves::readSavedCells(f.pc, '0')) {
    game::Grid grid;
    saved_game::storeCellBytes(grid, *cells);
  }
  return 0;
}
