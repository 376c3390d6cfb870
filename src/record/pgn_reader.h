// Reads a game record back: every PGN game of a file with its tags, its starting position, its
// moves (each checked against the rules) and its comments. For records this program wrote and
// for PGN with ICCS moves from other programs; anything else is refused with where and why.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "record/xiangqi_position.h"

namespace riverlink::record {

struct RecordComment {
  std::size_t afterMoves = 0;  // how many moves of the game come before it
  std::string text;            // as written, unescaped
};

struct RecordGame {
  std::vector<std::pair<std::string, std::string>> tags;
  Position start;
  std::vector<Move> moves;
  std::vector<RecordComment> comments;

  // The position after the first `moves` moves (0 the start).
  Position positionAfter(std::size_t moves) const;
};

struct RecordError {
  std::size_t line = 0;
  std::string message;
};

// A file larger than this is no record this program could have written in a lifetime of play.
inline constexpr std::size_t kMaxRecordSize = 16 * 1024 * 1024;

std::variant<std::vector<RecordGame>, RecordError> readRecord(std::string_view text);

// The same for a record that a crash or a pulled plug may have cut in the middle of its last
// entry: when the whole text does not read but the text up to its last line end does, that is
// the record, and `lastLineCut` is set.
std::variant<std::vector<RecordGame>, RecordError> readRecordCutShort(std::string_view text,
                                                                      bool& lastLineCut);

}  // namespace riverlink::record
