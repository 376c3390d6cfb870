// Reads a game record back: every PGN game of a file with its tags, its starting position, its
// moves (each checked against the rules) and its comments. For records this program wrote and
// for PGN with ICCS moves from other programs; anything else is refused with where and why.
//
// The reader streams: it holds one game at a time and keeps at most a few tags and comments of
// it, so what a file holds (millions of empty games, comments or tags) cannot grow its memory
// beyond the moves of one game.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "record/xiangqi_position.h"

namespace riverlink::record {

// What one game keeps of a record beyond its moves; what is left out is only counted.
inline constexpr std::size_t kMaxTagsKept = 64;
inline constexpr std::size_t kMaxCommentsKept = 4096;
inline constexpr std::size_t kMaxTextKept = 1024;  // of a tag value or a comment

struct RecordComment {
  std::size_t afterMoves = 0;  // how many moves of the game come before it
  std::string text;            // as written, unescaped
};

struct RecordGame {
  std::vector<std::pair<std::string, std::string>> tags;
  Position start;
  std::vector<Move> moves;
  std::vector<RecordComment> comments;
  std::size_t tagsLeftOut = 0, commentsLeftOut = 0;

  // The position after the first `moves` moves (0 the start).
  Position positionAfter(std::size_t moves) const;
};

struct RecordError {
  std::size_t line = 0;
  std::string message;
};

// A file larger than this is no record this program could have written in a lifetime of play.
inline constexpr std::size_t kMaxRecordSize = 16 * 1024 * 1024;

// Where the bytes of a record come from: fills `buffer` with up to `size` bytes and returns how
// many it gave, 0 at the end.
using RecordSource = std::function<std::size_t(char* buffer, std::size_t size)>;

class RecordReader {
 public:
  // With `forgiveCut`, a record that ends in the middle of an entry (a tag, a comment, a move
  // or move number), as a crash or a pulled plug leaves it, reads up to that entry and
  // `lastEntryCut` tells; a whole entry that is wrong is refused wherever it stands.
  RecordReader(RecordSource source, bool forgiveCut);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // The next game, kept until the next call; null once the record has ended or has been
  // refused (see error()).
  const RecordGame* next();
  const std::optional<RecordError>& error() const;
  bool lastEntryCut() const;

 private:
  class Parser;
  std::unique_ptr<Parser> parser_;
};

// A record read whole from memory, every game kept: for records of a known, small size.
std::variant<std::vector<RecordGame>, RecordError> readRecord(std::string_view text);

// The same, forgiving a last entry cut off as RecordReader does; `lastLineCut` tells.
std::variant<std::vector<RecordGame>, RecordError> readRecordCutShort(std::string_view text,
                                                                      bool& lastLineCut);

}  // namespace riverlink::record
