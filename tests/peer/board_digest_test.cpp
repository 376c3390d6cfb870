// The boards' digest two PCs compare, and which PC keeps its board when the two differ.
#include <gtest/gtest.h>

#include <array>

#include "peer/board_digest.h"

namespace riverlink::peer {
namespace {

TEST(BoardDigestTest, TheDigestTellsBoardsApartAndNotTheirChanges) {
  std::array<std::uint8_t, 117> cells{};
  cells[40] = 7;
  std::array<std::uint8_t, 117> moved = cells;
  std::swap(moved[40], moved[41]);  // the same pieces, one a cell further on
  EXPECT_TRUE(sameBoard(boardDigest(cells, 3), boardDigest(cells, 9)));
  EXPECT_FALSE(sameBoard(boardDigest(cells, 3), boardDigest(moved, 3)));
  // The same on every build: the page computes it too.
  EXPECT_EQ(boardDigest(cells, 0x12345) & 0xFFFF, 0x2345u);
  EXPECT_EQ(boardDigest(cells, 0), boardDigest(cells, 0x10000));
}

TEST(BoardDigestTest, BothPcsReachTheSameVerdict) {
  std::array<std::uint8_t, 117> one{}, two{};
  two[5] = 1;
  struct Case {
    const char* name;
    std::uint32_t callerChanges, answererChanges;
    Keeper forCaller;
  } cases[] = {
      {"as many changes: the caller keeps", 2, 2, Keeper::thisPc},
      {"the caller has seen more", 5, 4, Keeper::thisPc},
      {"the answerer has seen more", 4, 6, Keeper::otherPc},
      {"the count wrapped on the caller's side", 0x10001, 0xFFFF, Keeper::thisPc},
  };
  for (const auto& c : cases) {
    auto caller = boardDigest(one, c.callerChanges), answerer = boardDigest(two, c.answererChanges);
    Keeper byCaller = whoKeeps(caller, answerer, true);
    Keeper byAnswerer = whoKeeps(answerer, caller, false);
    EXPECT_EQ(byCaller, c.forCaller) << c.name;
    EXPECT_NE(byAnswerer, byCaller) << c.name << ": exactly one of the two keeps its board";
  }
}

}  // namespace
}  // namespace riverlink::peer
