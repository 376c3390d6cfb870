// The game record as PGN that Xiangqi programs read: built here entry by entry from what
// happens on the board, as text for the caller to append to its file. No file is touched here.
//
// The board enforces no rules, so the record is honest about it: a stretch of legal moves that
// alternate red and black is one PGN game; anything else (a move no rule allows, a piece from a
// tray or taken off, a side moving twice, F4, a loaded position) ends that game, and the next
// one starts with the FEN of the board as it then stands.
//
// A game that ends on the board (a mate, a stalemate, a general lost) gets its result: a record
// is only ever appended to, so each game's header reserves the width of its Result and
// Termination tags, and the move that ends the game gives the text to write over them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game/board_log.h"
#include "game/grid.h"
#include "record/xiangqi_position.h"

namespace riverlink::record {

struct RecordHeader {
  std::string site;  // which PC kept it
  std::string date;  // YYYY.MM.DD
};

// The longest text the message line keeps; longer lines are kept as the message line shows them.
inline constexpr std::size_t kMessageLineLength = 40;

// Text to write over bytes the record gave earlier, `offset` bytes from its start.
struct RecordRewrite {
  std::size_t offset = 0;
  std::string text;
};

class GameRecord {
 public:
  explicit GameRecord(RecordHeader header) : header_(std::move(header)) {}

  // Each returns the text to append, empty when the record has nothing to add.
  // The first game, from the board as the game screen begins.
  std::string begin(const game::Grid& grid);
  std::string pieceMoving(const game::Grid& before, int sc, int sr, int dc, int dr);
  std::string positionSet(const game::Grid& after, game::PositionChange change, game::Player by);
  std::string messageLine(std::string_view text, game::Player from);
  // Closes the open game.
  std::string end();
  // After an entry whose move ended the game: the game's Result and Termination tags as they
  // now read, to be written over the ones its header gave.
  std::optional<RecordRewrite> takeRewrite();

  const Position& position() const { return position_; }
  int games() const { return round_; }

 private:
  void startGame(const Position& from, const std::string& note);
  void moveText(Move move);
  void comment(const std::string& text);
  void closeGame();
  // The text given since the last call, counted into the record's length.
  std::string given();

  RecordHeader header_;
  std::string pending_;       // text not yet given to the caller
  std::size_t given_ = 0;     // bytes given so far
  std::size_t endingAt_ = 0;  // where the open game's Result tag starts
  std::string result_ = "*";
  std::optional<RecordRewrite> rewrite_;
  int round_ = 0;
  bool open_ = false;
  Position position_;           // the board and the side to move in the open game
  int moveNumber_ = 1;          // of the next move
  int moves_ = 0;               // in the open game
  bool redMoveOnLine_ = false;  // the line ends in a red move that black's may follow
};

// Text for a PGN comment: braces cannot be escaped in PGN, so a closing brace, a backslash and
// every byte outside printable ASCII are written as \xHH, which unescapeComment reads back.
std::string escapeComment(std::string_view text);
std::string unescapeComment(std::string_view text);

}  // namespace riverlink::record
