#include "saves/saved_game_file.h"

#include "device/files.h"

namespace riverlink::saves {

using device::Ending;
using device::FileMode;

namespace {

constexpr char kLineEnd = 13, kLineFeed = 10;

// The description line of the open save file, handed out in pieces so that a line of any
// length needs no more memory than a piece. A 10 right after the line end belongs to it; any
// other byte there is already the first grid byte.
class DescriptionReader {
 public:
  explicit DescriptionReader(device::Files& files) : files_(files) {}

  bool done() const { return done_; }
  std::string next(std::size_t most) {
    std::string piece;
    while (!done_ && piece.size() < most) {
      std::string byte = files_.readBytes(kSaveFileNumber, 1);
      if (byte.empty()) {
        done_ = true;
      } else if (byte[0] == kLineEnd) {
        done_ = true;
        std::string after = files_.readBytes(kSaveFileNumber, 1);
        if (!after.empty() && after[0] != kLineFeed) firstGridByte_ = after;
      } else {
        piece += byte[0];
      }
    }
    return piece;
  }
  const std::string& firstGridByte() const { return firstGridByte_; }

 private:
  device::Files& files_;
  bool done_ = false;
  std::string firstGridByte_;
};

bool openForReading(device::Files& files, std::string_view name) {
  if (!files.isReadable(name)) return false;
  files.openFile(name, FileMode::binary, kSaveFileNumber);
  return true;
}

}  // namespace

std::string savedGameName(char slot) {
  return std::string("CC") + slot + ".SAV";
}

std::array<std::uint8_t, kCellCount> cellBytes(const game::Grid& grid) {
  std::array<std::uint8_t, kCellCount> cells{};
  for (std::size_t k = 0; k < kCellCount; ++k) {
    cells[k] = static_cast<std::uint8_t>(
        grid.at(1 + static_cast<int>(k) / 9, 1 + static_cast<int>(k) % 9));
  }
  return cells;
}

void storeCellBytes(game::Grid& grid, const std::array<std::uint8_t, kCellCount>& cells) {
  for (std::size_t k = 0; k < kCellCount; ++k) {
    grid.at(1 + static_cast<int>(k) / 9, 1 + static_cast<int>(k) % 9) = cells[k];
  }
}

void writeSavedGame(device::Files& files, char slot, const std::string& description,
                    const game::Grid& grid) {
  auto cells = cellBytes(grid);
  files.openFile(savedGameName(slot), FileMode::output, kSaveFileNumber);
  files.printToFile(kSaveFileNumber, description, true);
  files.printToFile(kSaveFileNumber, std::string(cells.begin(), cells.end()), false);
  files.closeFile(kSaveFileNumber);
}

void writeSavedGame(device::Pc& pc, char slot, const std::string& description,
                    const game::Grid& grid) {
  writeSavedGame(pc.files, slot, description, grid);
}

std::optional<std::array<std::uint8_t, kCellCount>> readSavedCells(device::Files& files,
                                                                   std::string_view name) {
  if (!openForReading(files, name)) return std::nullopt;
  DescriptionReader line(files);
  while (!line.done()) line.next(4096);
  // Grid bytes are raw: a 26 here is a piece code like any other, not the end of a text.
  std::string bytes = line.firstGridByte();
  bytes += files.readBytes(kSaveFileNumber, kCellCount - bytes.size());
  files.closeFile(kSaveFileNumber);
  if (bytes.size() < kCellCount) return std::nullopt;
  std::array<std::uint8_t, kCellCount> cells{};
  std::copy(bytes.begin(), bytes.end(), cells.begin());
  return cells;
}

std::optional<std::array<std::uint8_t, kCellCount>> readSavedCells(device::Pc& pc, char slot) {
  return readSavedCells(pc.files, savedGameName(slot));
}

// The description prints as one text would: on a new row when it does not fit the rest of
// this one, wrapping after that. Each later piece fits the row it lands on, so printing in
// pieces looks the same as printing it whole. A save file is anyone's: its control bytes show
// as their glyphs, so none can move the cursor off the slot's row, clear the list or ring.
void printSavedDescription(device::Pc& pc, char slot) {
  auto& screen = pc.screen;
  if (!openForReading(pc.files, savedGameName(slot))) return screen.printText("", Ending::lineEnd);
  auto roomOnRow = [&] {
    int left = screen.textColumns() - screen.textState().column + 1;
    return static_cast<std::size_t>(left > 0 ? left : screen.textColumns());
  };
  DescriptionReader line(pc.files);
  std::size_t left = roomOnRow();
  std::string head = line.next(left + 1);
  screen.printGlyphs(head, Ending::none);
  while (!line.done()) screen.printGlyphs(line.next(roomOnRow()), Ending::none);
  pc.files.closeFile(kSaveFileNumber);
  screen.printText("", Ending::lineEnd);
}

}  // namespace riverlink::saves
