#include "saved_game/saved_game_file.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace riverlink::saved_game {

namespace {

constexpr char kLineEnd = 13, kLineFeed = 10;

}  // namespace

std::string savedGameName(char slot) {
  return std::string("CC") + slot + ".SAV";
}

Cells cellBytes(const game::Grid& grid) {
  Cells cells{};
  for (std::size_t k = 0; k < kCellCount; ++k) {
    cells[k] = static_cast<std::uint8_t>(
        grid.at(1 + static_cast<int>(k) / 9, 1 + static_cast<int>(k) % 9));
  }
  return cells;
}

void storeCellBytes(game::Grid& grid, const Cells& cells) {
  for (std::size_t k = 0; k < kCellCount; ++k) {
    grid.at(1 + static_cast<int>(k) / 9, 1 + static_cast<int>(k) % 9) = cells[k];
  }
}

std::string savedGameBytes(std::string_view description, const Cells& cells) {
  std::string bytes(description);
  bytes += kLineEnd;
  bytes += kLineFeed;
  bytes.append(cells.begin(), cells.end());
  return bytes;
}

SavedGameReader::SavedGameReader(SavedGameSource source) : source_(std::move(source)) {}

bool SavedGameReader::byteWaiting() {
  if (at_ < end_) return true;
  if (ended_) return false;
  at_ = 0;
  // A source that claims more than the buffer holds gives no more than the buffer.
  end_ = std::min(source_(buffer_.data(), buffer_.size()), buffer_.size());
  ended_ = end_ == 0;
  return !ended_;
}

// A 10 right after the line end belongs to it; any other byte there is already the first cell.
void SavedGameReader::readDescription(std::size_t most, std::string* into) {
  std::size_t taken = 0;
  while (!descriptionDone_ && taken < most) {
    if (!byteWaiting()) {
      descriptionDone_ = true;
      break;
    }
    const char* from = buffer_.data() + at_;
    const char* until = from + std::min(end_ - at_, most - taken);
    const char* lineEnd = std::find(from, until, kLineEnd);
    if (into) into->append(from, lineEnd);
    taken += static_cast<std::size_t>(lineEnd - from);
    at_ += static_cast<std::size_t>(lineEnd - from);
    if (lineEnd != until) {
      ++at_;
      descriptionDone_ = true;
      if (byteWaiting() && buffer_[at_] == kLineFeed) ++at_;
    }
  }
}

std::string SavedGameReader::descriptionPiece(std::size_t most) {
  std::string piece;
  readDescription(most, &piece);
  return piece;
}

std::optional<Cells> SavedGameReader::cells() {
  readDescription(std::numeric_limits<std::size_t>::max(), nullptr);
  // Cell bytes are raw: a 26 here is a piece code like any other, not the end of a text.
  Cells cells{};
  std::size_t got = 0;
  while (got < kCellCount && byteWaiting()) {
    std::size_t n = std::min(end_ - at_, kCellCount - got);
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(at_), n,
                cells.begin() + static_cast<std::ptrdiff_t>(got));
    at_ += n;
    got += n;
  }
  if (got < kCellCount) return std::nullopt;
  return cells;
}

}  // namespace riverlink::saved_game
