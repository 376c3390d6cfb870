/*
 * Reads games one at a time out of a stream of bytes: next() looks at the first byte of each entry
 * and hands it to the method for that kind, until a result, a tag after movetext or the end of the
 * bytes completes a game. One RecordGame is reused throughout, and position_ follows the moves
 * from its start, so each move is tested on the board where it is played. Refusals and cuts travel
 * as exceptions and become error_ or cut_ in next(). readWhole runs the same reader over a text in
 * memory and copies the games out.
 */
#include "record/pgn_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "record/game_record.h"
#include "record/legal_moves.h"

namespace riverlink::record {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr int kEnd = -1;
// A token longer than this is wrong whatever follows; only its start is kept to be quoted.
constexpr std::size_t kMaxTokenKept = 64;

bool isSymbolCharacter(int c) {
  return (c >= 0 && std::isalnum(c)) || c == '_' || c == '+' || c == '#' || c == '=' || c == ':' ||
         c == '-' || c == '/' || c == '.';
}

bool isSpace(int c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 24;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return "'" + shown + (text.size() > kShown ? "...'" : "'");
}

// Text past the limit is dropped silently while the caller goes on reading, so the closing quote,
// bracket or brace is still found.
void keep(std::string& kept, char c) {
  if (kept.size() < kMaxTextKept) kept += c;
}

// Whether a token that the end of the file cut off could have become a whole one: a move
// number, an ICCS move (h2e2 or H2-E2), a result.
bool isCutToken(std::string_view token) {
  // A proper prefix counts, such as 1/2 of 1/2-1/2; a whole result has been taken before this is
  // asked.
  for (std::string_view result : {"1-0", "0-1", "1/2-1/2", "*"})
    if (token.size() < result.size() && result.starts_with(token)) return true;
  std::size_t digits = 0;
  while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits]))) ++digits;
  if (digits == token.size()) return true;  // "12", before its dot
  if (digits > 0) {
    if (token[digits] != '.') return false;
    while (digits < token.size() && token[digits] == '.') ++digits;
    token.remove_prefix(digits);
  }
  if (token.empty()) return false;
  auto fitsPoint = [&](std::size_t at, char c) {
    char lower = static_cast<char>(c | 0x20);
    return at % 2 == 0 ? lower >= 'a' && lower <= 'i' : c >= '0' && c <= '9';
  };
  bool dashed = token.size() > 2 && token[2] == '-';
  // A move of full length is no cut and is judged by readMove like any other, while h2-e is one:
  // its dash is skipped below so that e falls on an even place, where a file letter belongs.
  if (token.size() >= (dashed ? 5u : 4u)) return false;
  for (std::size_t i = 0, point = 0; i < token.size(); ++i) {
    if (dashed && i == 2) continue;
    if (!fitsPoint(point++, token[i])) return false;
  }
  return true;
}

}  // namespace

// The bytes one at a time from the source, the lines counted; a control byte stops the reading
// wherever it stands.
class RecordReader::Parser {
 public:
  struct Refused {
    RecordError error;
  };
  struct Cut {};

  Parser(RecordSource source, bool forgiveCut)
      : source_(std::move(source)), forgiveCut_(forgiveCut), buffer_(kChunk) {}

  const RecordGame* next() {
    if (finished_) return nullptr;
    try {
      if (!started_) {
        started_ = true;
        skipByteOrderMark();
      }
      while (!ready_) {
        skipSpace();
        int c = peek();
        if (c == kEnd) {
          // The last game needs no result: it is given now, and the next call finds the end again
          // with no game open and finishes.
          if (open_) finishGame();
          break;
        }
        if (c == '[') {
          // The bracket is left unread when it closes a game, so the next call starts with it as
          // the following game's first tag.
          if (inMovetext_) finishGame();
          if (!ready_) readTag();
        } else if (c == '{') {
          readBraceComment();
        } else if (c == ';') {
          readLineComment();
        } else if (c == '(') {
          fail("a variation in brackets: a record holds one line of play per game");
        } else if (c == '%' && lastByte_ == '\n') {
          skipLine();
        } else {
          readMovetextToken();
        }
      }
    } catch (const Refused& refused) {
      // The game being read is dropped; games given earlier are not taken back.
      error_ = refused.error;
      finished_ = true;
      return nullptr;
    } catch (const Cut&) {
      cut_ = true;
      // A game already open is still given, with what was read before the cut entry; without one,
      // the reading ends here.
      if (open_) finishGame();
    }
    if (!ready_) {
      finished_ = true;
      if (games_ == 0) error_ = RecordError{line_, "no game in it"};
      return nullptr;
    }
    ready_ = false;
    ++games_;
    return &game_;
  }

  std::optional<RecordError> error_;
  bool cut_ = false;

 private:
  [[noreturn]] void fail(const std::string& message) const { throw Refused{{line_, message}}; }
  [[noreturn]] void failAt(std::size_t line, const std::string& message) const {
    throw Refused{{line, message}};
  }
  // The end of the file inside an entry: a cut when forgiven, else the entry's own refusal.
  [[noreturn]] void endedInside(std::size_t line, const std::string& message) const {
    if (forgiveCut_) throw Cut{};
    failAt(line, message);
  }

  int peek() {
    // Zero bytes from the source mean the end, and ended_ remembers it so that the source is not
    // called again.
    if (at_ == size_) {
      if (ended_) return kEnd;
      size_ = source_(buffer_.data(), buffer_.size());
      at_ = 0;
      if (size_ == 0) {
        ended_ = true;
        return kEnd;
      }
    }
    auto byte = static_cast<unsigned char>(buffer_[at_]);
    if (byte < 32 && byte != '\n' && byte != '\r' && byte != '\t')
      fail("a control byte " + std::to_string(byte) + ": a record is text");
    return byte;
  }

  // The byte peek() gave, taken.
  void take() {
    // Nothing is checked here: without a peek() just before that gave a byte, at_ may stand past
    // the filled part of the buffer.
    lastByte_ = buffer_[at_++];
    if (lastByte_ == '\n') ++line_;
  }

  void skipByteOrderMark() {
    constexpr std::array<int, 3> kMark = {0xEF, 0xBB, 0xBF};
    if (peek() != kMark[0]) return;
    for (int byte : kMark) {
      if (peek() != byte) fail("a broken byte-order mark at the start");
      take();
    }
    lastByte_ = '\n';  // the first line starts after it
  }

  void skipSpace() {
    while (isSpace(peek())) take();
  }

  void skipLine() {
    for (int c; (c = peek()) != kEnd && c != '\n';) take();
  }

  // Called by whatever entry comes first, and without effect once a game is open. The game starts
  // from the standard position until a FEN tag replaces it.
  void openGame() {
    if (open_) return;
    open_ = true;
    // Cleared field by field: a file of millions of empty games makes this the reader's work.
    game_.tags.clear();
    game_.moves.clear();
    game_.comments.clear();
    game_.tagsLeftOut = game_.commentsLeftOut = 0;
    game_.start = position_ = startingPosition();
  }

  void finishGame() {
    open_ = inMovetext_ = false;
    ready_ = true;
  }

  void addComment(std::string text) {
    openGame();
    // A comment counts as movetext, so a tag after it begins a new game.
    inMovetext_ = true;
    if (game_.comments.size() >= kMaxCommentsKept) {
      ++game_.commentsLeftOut;
      return;
    }
    // The move count ties the comment to its place: 0 is before the first move, 3 after the third.
    game_.comments.push_back({game_.moves.size(), unescapeComment(text)});
  }

  void readTag() {
    openGame();
    std::size_t tagLine = line_;
    take();
    std::string name;
    // What went wrong, told only when it did: a file may hold millions of tags.
    auto unended = [&] { return "the value of tag " + quoted(name) + " does not end"; };
    auto noValue = [&] { return "tag " + quoted(name) + " has no value in quotes"; };
    auto noBracket = [&] { return "tag " + quoted(name) + " does not end with ]"; };
    // The loops below look ahead through this, so the end of the file raises the error or the cut
    // here, with the line the tag began on.
    auto inside = [&](const auto& message) {
      int c = peek();
      if (c == kEnd) endedInside(tagLine, message());
      return c;
    };
    auto noName = [] { return std::string("a tag that does not end"); };
    while (isSpace(inside(noName))) take();
    while (isSymbolCharacter(inside(noName))) {
      keep(name, static_cast<char>(peek()));
      take();
    }
    if (name.empty()) fail("a tag without a name");
    while (isSpace(inside(noValue))) take();
    if (peek() != '"') fail(noValue());
    take();
    std::string value;
    for (;;) {
      int c = inside(unended);
      if (c == '\n') failAt(tagLine, unended());
      take();
      if (c == '"') break;
      if (c == '\\') {
        // A backslash before another byte is kept as it is, and that byte is read on the next
        // turn: \d stays \d, and a newline there is still refused.
        int escaped = inside(unended);
        if (escaped == '"' || escaped == '\\') {
          take();
          c = escaped;
        }
      }
      keep(value, static_cast<char>(c));
    }
    while (isSpace(inside(noBracket))) take();
    if (peek() != ']') fail(noBracket());
    take();
    // Done before the limit on kept tags, so a FEN tag sets the position even when it is itself
    // left out.
    if (name == "FEN") {
      if (!game_.moves.empty()) fail("a FEN tag after the moves");
      auto position = positionFromFen(value);
      if (auto* error = std::get_if<std::string>(&position)) fail("tag FEN: " + *error);
      game_.start = position_ = std::get<Position>(position);
    }
    if (game_.tags.size() >= kMaxTagsKept) {
      ++game_.tagsLeftOut;
      return;
    }
    game_.tags.emplace_back(std::move(name), std::move(value));
  }

  void readBraceComment() {
    std::size_t startLine = line_;
    take();
    std::string text;
    for (;;) {
      int c = peek();
      if (c == kEnd) endedInside(startLine, "a comment that does not end with }");
      take();
      if (c == '}') break;
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      keep(text, static_cast<char>(c));
    }
    addComment(std::move(text));
  }

  void readLineComment() {
    take();
    std::string text;
    for (int c; (c = peek()) != kEnd && c != '\n'; take()) keep(text, static_cast<char>(c));
    addComment(std::move(text));
  }

  void readMovetextToken() {
    token_.clear();
    std::size_t length = 0;
    for (int c; (c = peek()) != kEnd && !isSpace(c) && c != '{' && c != '(' && c != '[' && c != ';';
         take()) {
      if (length++ < kMaxTokenKept) token_ += static_cast<char>(c);
    }
    if (length == 0) fail("an unexpected " + quoted(std::string(1, static_cast<char>(peek()))));
    if (length > kMaxTokenKept) fail("a word " + quoted(token_) + " in the moves");
    openGame();
    inMovetext_ = true;
    std::string_view token = token_;
    if (token == "*" || token == "1-0" || token == "0-1" || token == "1/2-1/2") {
      finishGame();
      return;
    }
    // Asked at the very end of the bytes, as a token with anything after it was written whole.
    if (peek() == kEnd && forgiveCut_ && isCutToken(token)) throw Cut{};
    if (token[0] == '$') return;  // an annotation glyph
    // A move number, "12." or "12...", possibly glued to its move.
    std::size_t digits = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
      ++digits;
    // The number is skipped without being compared with the moves read: 12.h2e2 leaves h2e2, and
    // 12... leaves nothing. Digits with no dot go to readMove as they are.
    if (digits > 0 && digits < token.size() && token[digits] == '.') {
      std::size_t dots = digits;
      while (dots < token.size() && token[dots] == '.') ++dots;
      token.remove_prefix(dots);
      if (token.empty()) return;
    }
    readMove(token);
  }

  void readMove(std::string_view token) {
    std::string text(token);
    // ICCS is also written with a dash and in capitals: H2-E2.
    if (text.size() == 5 && text[2] == '-') text.erase(2, 1);
    auto move = parseIccs(text);
    std::string where =
        "move " + std::to_string(game_.moves.size() + 1) + " of game " + std::to_string(games_ + 1);
    if (!move) fail(where + ", " + quoted(token) + ", is no ICCS move such as h2e2");
    // isLegal does not test this itself. As it is asked at a move, a FEN that cannot be played
    // from is refused when a move follows and let through in a game without moves.
    if (!isPlayable(position_)) {
      fail(where + ", " + quoted(token) +
           ": the game's position is no legal Xiangqi position, so no move is legal");
    }
    if (!isLegal(position_, *move)) fail(where + ", " + quoted(token) + ", is not legal there");
    makeMove(position_, *move);
    game_.moves.push_back(*move);
  }

  RecordSource source_;
  bool forgiveCut_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, size_ = 0;
  bool ended_ = false, started_ = false, finished_ = false;
  char lastByte_ = '\n';
  std::size_t line_ = 1, games_ = 0;
  std::string token_;
  RecordGame game_;  // the game being read, or the one next() gave until it is called again
  Position position_;
  bool open_ = false, inMovetext_ = false, ready_ = false;
};

RecordReader::RecordReader(RecordSource source, bool forgiveCut)
    : parser_(std::make_unique<Parser>(std::move(source), forgiveCut)) {}

RecordReader::~RecordReader() = default;

const RecordGame* RecordReader::next() {
  return parser_->next();
}

const std::optional<RecordError>& RecordReader::error() const {
  return parser_->error_;
}

bool RecordReader::lastEntryCut() const {
  return parser_->cut_;
}

// Replays from the start each time; a count beyond the moves gives the final position, and 0 gives
// the start.
Position RecordGame::positionAfter(std::size_t count) const {
  Position position = start;
  for (std::size_t i = 0; i < count && i < moves.size(); ++i) makeMove(position, moves[i]);
  return position;
}

namespace {

std::variant<std::vector<RecordGame>, RecordError> readWhole(std::string_view text, bool forgiveCut,
                                                             bool& cut) {
  if (text.size() > kMaxRecordSize) {
    return RecordError{0, "it has " + std::to_string(text.size()) +
                              " bytes; a record has at most " + std::to_string(kMaxRecordSize)};
  }
  // The lambda keeps its own view of the text and shortens it by what it hands over; once empty it
  // gives 0, which the parser takes as the end.
  RecordReader reader(
      [text](char* buffer, std::size_t size) mutable {
        std::size_t n = std::min(size, text.size());
        std::memcpy(buffer, text.data(), n);
        text.remove_prefix(n);
        return n;
      },
      forgiveCut);
  std::vector<RecordGame> games;
  while (const auto* game = reader.next()) games.push_back(*game);
  cut = reader.lastEntryCut();
  // One refusal discards the games read before it, so the caller gets either the games or the
  // error.
  if (reader.error()) return *reader.error();
  return games;
}

}  // namespace

std::variant<std::vector<RecordGame>, RecordError> readRecord(std::string_view text) {
  bool cut = false;
  return readWhole(text, false, cut);
}

// A text cut inside its last entry gives what was read up to that entry; anything else wrong, even
// earlier in the text, is still refused.
std::variant<std::vector<RecordGame>, RecordError> readRecordCutShort(std::string_view text,
                                                                      bool& lastLineCut) {
  return readWhole(text, true, lastLineCut);
}

}  // namespace riverlink::record
