// The saved game file as bytes: the reader over files of every shape, however its source hands
// the bytes over, and the writer's files read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

#include "saved_game/saved_game_file.h"

namespace riverlink {
namespace {

using saved_game::Cells;
using saved_game::SavedGameReader;

// The cells count up by one from `first`, so a lost, doubled or shifted byte shows in a
// comparison. With 117 cells, 139 is the largest `first` that does not wrap past 255.
Cells someCells(std::uint8_t first) {
  Cells cells{};
  std::iota(cells.begin(), cells.end(), first);
  return cells;
}

std::string text(const Cells& cells, std::size_t count = saved_game::kCellCount) {
  return std::string(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(count));
}

// A reader over `bytes` whose source gives at most `chunk` bytes a call.
SavedGameReader readerOf(const std::string& bytes, std::size_t chunk) {
  // The source owns a copy of the bytes and keeps its place in `at` between calls. `at` never
  // passes the end, so the subtraction cannot wrap, and once everything is handed over a call
  // gives 0 bytes.
  return SavedGameReader(
      [bytes, chunk, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
        std::size_t n = std::min({chunk, size, bytes.size() - at});
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return n;
      });
}

struct FileCase {
  std::string what, bytes;
  std::string description;
  std::optional<Cells> cells;
};

TEST(SavedGameFileTest, TheReaderFindsTheDescriptionAndTheCellsWhateverTheChunks) {
  const Cells cells = someCells(0);
  const Cells fromLineFeed = someCells(10);  // a first cell of 10, right after the line end
  Cells afterSecondLine{};
  // Three bytes and 114 cells make exactly 117. The byte after the file's first 13 is then 'b',
  // not 10, so the cells begin there and this second line end is cell data.
  std::string second = "b\r\n" + text(cells, saved_game::kCellCount - 3);
  std::copy(second.begin(), second.end(), afterSecondLine.begin());
  const std::string longLine(10'000, 'x');
  // Counting from 14 keeps 13 out of the cells, so the whole file is description and no cells are
  // left to find.
  const std::string noLineEnd = "NEW" + text(someCells(14));
  const FileCase kFiles[] = {
      {"as the game writes it", "NEW\r\n" + text(cells) + "after", "NEW", cells},
      {"an empty description", "\r\n" + text(cells), "", cells},
      {"a line end with no 10", "NEW\r" + text(cells), "NEW", cells},
      {"a first cell of 10", "d\r\n" + text(fromLineFeed), "d", fromLineFeed},
      {"a second line, already cells", "a\r" + second, "a", afterSecondLine},
      {"a line longer than the buffer", longLine + "\r\n" + text(cells), longLine, cells},
      {"one cell short", "NEW\r\n" + text(cells, saved_game::kCellCount - 1), "NEW", std::nullopt},
      {"no line end", noLineEnd, noLineEnd, std::nullopt},
      {"nothing at all", "", "", std::nullopt},
  };
  for (const auto& file : kFiles) {
    // Chunks of 2 hand "NEW\r\n" over as "NE", "W\r", "\n" and so on: the 13 and its 10 come in
    // different calls and must still count as one line end.
    for (std::size_t chunk : {1, 2, 3, 7, 4096, 100'000}) {
      for (std::size_t most : {1, 5, 80, 100'000}) {
        SCOPED_TRACE(file.what + ", chunks of " + std::to_string(chunk) + ", pieces of " +
                     std::to_string(most));
        auto reader = readerOf(file.bytes, chunk);
        std::string description;
        while (!reader.descriptionDone()) {
          std::string piece = reader.descriptionPiece(most);
          ASSERT_LE(piece.size(), most);
          description += piece;
        }
        EXPECT_EQ(description, file.description);
        EXPECT_EQ(reader.cells(), file.cells);
        // Straight to the cells, the description skipped.
        EXPECT_EQ(readerOf(file.bytes, chunk).cells(), file.cells);
      }
    }
  }
}

TEST(SavedGameFileTest, WhatTheWriterWritesReadsBack) {
  // Starting at 10, 13 or 26 puts a line feed, a carriage return or the old end-of-text byte right
  // behind the header's line end, where it must stay a cell.
  for (int first : {0, 10, 13, 26, 139}) {
    SCOPED_TRACE(first);
    const Cells cells = someCells(static_cast<std::uint8_t>(first));
    std::string bytes = saved_game::savedGameBytes("A game", cells);
    EXPECT_EQ(bytes, "A game\r\n" + text(cells));
    auto reader = readerOf(bytes, 4096);
    EXPECT_EQ(reader.descriptionPiece(100), "A game");
    EXPECT_TRUE(reader.descriptionDone());
    EXPECT_EQ(reader.cells(), cells);
  }
  // The starting position goes through the cell bytes into an empty grid, so a cell left out on
  // either way makes the two differ.
  game::Grid grid;
  game::newPosition(grid);
  game::Grid back;
  saved_game::storeCellBytes(back, saved_game::cellBytes(grid));
  EXPECT_EQ(back, grid);
}

}  // namespace
}  // namespace riverlink
