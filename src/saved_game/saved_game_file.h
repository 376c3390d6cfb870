// The saved game files "CC0.SAV" to "CC9.SAV": a description line (ended by 13, 10) and then the
// piece codes of the 117 used cells as raw bytes, column 1 to 13, within each row 1 to 9. Bytes
// in, bytes out: the game and riverlink-fen each bring their own files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/grid.h"

namespace riverlink::saved_game {

inline constexpr std::size_t kCellCount = 117;
using Cells = std::array<std::uint8_t, kCellCount>;

std::string savedGameName(char slot);

// The 117 cells in file order.
Cells cellBytes(const game::Grid& grid);
void storeCellBytes(game::Grid& grid, const Cells& cells);

// The whole file, as it is written.
std::string savedGameBytes(std::string_view description, const Cells& cells);

// Where the bytes of a saved game come from: fills `buffer` with up to `size` bytes and returns
// how many it gave, 0 at the end.
using SavedGameSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// A saved game file read from its start: the description in pieces, so that a line of any
// length needs no more memory than a piece, then the cells.
class SavedGameReader {
 public:
  explicit SavedGameReader(SavedGameSource source);

  bool descriptionDone() const { return descriptionDone_; }
  // The next at most `most` bytes of the description, every byte as it stands.
  std::string descriptionPiece(std::size_t most);
  // The cells, after whatever is left of the description; nothing when the file ends before 117
  // bytes follow its description line.
  std::optional<Cells> cells();

 private:
  bool byteWaiting();
  void readDescription(std::size_t most, std::string* into);

  SavedGameSource source_;
  std::array<char, 4096> buffer_{};
  std::size_t at_ = 0, end_ = 0;
  bool ended_ = false, descriptionDone_ = false;
};

}  // namespace riverlink::saved_game
