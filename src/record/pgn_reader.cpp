#include "record/pgn_reader.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "record/game_record.h"
#include "record/legal_moves.h"

namespace riverlink::record {

namespace {

bool isSymbolCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '#' ||
         c == '=' || c == ':' || c == '-' || c == '/' || c == '.';
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 24;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return "'" + shown + (text.size() > kShown ? "...'" : "'");
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::variant<std::vector<RecordGame>, RecordError> read() {
    for (std::size_t i = 0; i < text_.size(); ++i) {
      auto byte = static_cast<unsigned char>(text_[i]);
      if (byte < 32 && byte != '\n' && byte != '\r' && byte != '\t') {
        line_ = 1 + static_cast<std::size_t>(std::count(
                        text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(i), '\n'));
        return fail("a control byte " + std::to_string(byte) + ": a record is text");
      }
    }
    while (skipSpace(), at_ < text_.size()) {
      char c = text_[at_];
      if (c == '[') {
        if (inMovetext_) finishGame();
        if (auto error = readTag()) return *error;
      } else if (c == '{') {
        if (auto error = readBraceComment()) return *error;
      } else if (c == ';') {
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) end = text_.size();
        addComment(std::string(text_.substr(at_ + 1, end - at_ - 1)));
        at_ = end;
      } else if (c == '(') {
        return fail("a variation in brackets: a record holds one line of play per game");
      } else if (c == '%' && atLineStart()) {
        at_ = text_.find('\n', at_);
        if (at_ == std::string_view::npos) at_ = text_.size();
      } else {
        if (auto error = readMovetextToken()) return *error;
      }
    }
    if (open_) finishGame();
    if (games_.empty()) return fail("no game in it");
    return std::move(games_);
  }

 private:
  RecordError fail(const std::string& message) const { return {line_, message}; }

  bool atLineStart() const { return at_ == 0 || text_[at_ - 1] == '\n'; }

  void skipSpace() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  void openGame() {
    if (open_) return;
    open_ = true;
    game_ = RecordGame{};
    game_.start = startingPosition();
    position_ = game_.start;
  }

  void finishGame() {
    games_.push_back(std::move(game_));
    game_ = RecordGame{};
    open_ = inMovetext_ = false;
  }

  void addComment(std::string text) {
    openGame();
    inMovetext_ = true;
    game_.comments.push_back({game_.moves.size(), unescapeComment(text)});
  }

  std::optional<RecordError> readTag() {
    openGame();
    std::size_t tagLine = line_;
    ++at_;
    skipSpace();
    std::size_t nameStart = at_;
    while (at_ < text_.size() && isSymbolCharacter(text_[at_])) ++at_;
    std::string name(text_.substr(nameStart, at_ - nameStart));
    if (name.empty()) return fail("a tag without a name");
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != '"')
      return fail("tag " + quoted(name) + " has no value in quotes");
    ++at_;
    std::string value;
    for (;; ++at_) {
      if (at_ >= text_.size() || text_[at_] == '\n')
        return RecordError{tagLine, "the value of tag " + quoted(name) + " does not end"};
      char c = text_[at_];
      if (c == '"') break;
      if (c == '\\' && at_ + 1 < text_.size() && (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\'))
        c = text_[++at_];
      value += c;
    }
    ++at_;
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != ']')
      return fail("tag " + quoted(name) + " does not end with ]");
    ++at_;
    if (name == "FEN") {
      if (!game_.moves.empty()) return fail("a FEN tag after the moves");
      auto position = positionFromFen(value);
      if (auto* error = std::get_if<std::string>(&position)) return fail("tag FEN: " + *error);
      game_.start = position_ = std::get<Position>(position);
    }
    game_.tags.emplace_back(std::move(name), std::move(value));
    return std::nullopt;
  }

  std::optional<RecordError> readBraceComment() {
    std::size_t start = at_ + 1;
    std::size_t end = text_.find('}', start);
    if (end == std::string_view::npos) return fail("a comment that does not end with }");
    std::string_view body = text_.substr(start, end - start);
    line_ += static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
    at_ = end + 1;
    std::string text(body);
    for (char& c : text)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    addComment(text);
    return std::nullopt;
  }

  std::optional<RecordError> readMovetextToken() {
    std::size_t start = at_;
    while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) &&
           text_[at_] != '{' && text_[at_] != '(' && text_[at_] != '[' && text_[at_] != ';')
      ++at_;
    std::string_view token = text_.substr(start, at_ - start);
    if (token.empty()) return fail("an unexpected " + quoted(text_.substr(at_, 1)));
    openGame();
    inMovetext_ = true;
    if (token == "*" || token == "1-0" || token == "0-1" || token == "1/2-1/2") {
      finishGame();
      return std::nullopt;
    }
    if (token[0] == '$') return std::nullopt;  // an annotation glyph
    // A move number, "12." or "12...", possibly glued to its move.
    std::size_t digits = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
      ++digits;
    if (digits > 0 && digits < token.size() && token[digits] == '.') {
      std::size_t dots = digits;
      while (dots < token.size() && token[dots] == '.') ++dots;
      token.remove_prefix(dots);
      if (token.empty()) return std::nullopt;
    }
    return readMove(token);
  }

  std::optional<RecordError> readMove(std::string_view token) {
    std::string text(token);
    // ICCS is also written with a dash and in capitals: H2-E2.
    if (text.size() == 5 && text[2] == '-') text.erase(2, 1);
    auto move = parseIccs(text);
    std::string where = "move " + std::to_string(game_.moves.size() + 1) + " of game " +
                        std::to_string(games_.size() + 1);
    if (!move) return fail(where + ", " + quoted(token) + ", is no ICCS move such as h2e2");
    if (!isPlayable(position_)) {
      return fail(where + ", " + quoted(token) +
                  ": the game's position is no legal Xiangqi position, so no move is legal");
    }
    if (!isLegal(position_, *move))
      return fail(where + ", " + quoted(token) + ", is not legal there");
    makeMove(position_, *move);
    game_.moves.push_back(*move);
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0, line_ = 1;
  std::vector<RecordGame> games_;
  RecordGame game_;
  Position position_;
  bool open_ = false, inMovetext_ = false;
};

}  // namespace

Position RecordGame::positionAfter(std::size_t count) const {
  Position position = start;
  for (std::size_t i = 0; i < count && i < moves.size(); ++i) makeMove(position, moves[i]);
  return position;
}

std::variant<std::vector<RecordGame>, RecordError> readRecord(std::string_view text) {
  if (text.size() > kMaxRecordSize) {
    return RecordError{0, "it has " + std::to_string(text.size()) +
                              " bytes; a record has at most " + std::to_string(kMaxRecordSize)};
  }
  return Reader(text).read();
}

std::variant<std::vector<RecordGame>, RecordError> readRecordCutShort(std::string_view text,
                                                                      bool& lastLineCut) {
  lastLineCut = false;
  auto whole = readRecord(text);
  std::size_t lastEnd = text.rfind('\n');
  if (std::holds_alternative<std::vector<RecordGame>>(whole) || text.ends_with('\n') ||
      lastEnd == std::string_view::npos)
    return whole;
  auto shorter = readRecord(text.substr(0, lastEnd + 1));
  if (std::holds_alternative<RecordError>(shorter)) return whole;
  lastLineCut = true;
  return shorter;
}

}  // namespace riverlink::record
