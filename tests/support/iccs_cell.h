// A cell of the grid named as an ICCS point names it ("h2", "e7"), for tests that play the moves
// a record writes.
#pragma once

#include <string_view>

namespace riverlink::testing {

struct GridCell {
  int column, row;
};

// Rank k (the digit) is column k + 1, file a (the letter) row 1.
constexpr GridCell iccsCell(std::string_view point) {
  return {point[1] - '0' + 1, point[0] - 'a' + 1};
}

}  // namespace riverlink::testing
