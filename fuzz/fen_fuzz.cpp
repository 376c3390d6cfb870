// Any FEN text given to riverlink-fen: read, and a position that reads comes out as FEN that
// reads back to the same board.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "record/fen_notation.h"

using namespace riverlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = record::parseFen(text);
  if (auto* position = std::get_if<record::FenPosition>(&parsed)) {
    auto again = record::parseFen(record::formatFen(position->grid).fen);
    auto* back = std::get_if<record::FenPosition>(&again);
    if (!back || !(back->grid == position->grid)) std::abort();
  }
  return 0;
}
