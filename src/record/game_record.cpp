/*
 * Builds the PGN text of a session as board events arrive. Each event appends to pending_, and
 * given() hands that text out while counting its bytes, so the caller must append every returned
 * piece, in order, for later rewrite offsets to hold. position_ mirrors the board as the record
 * knows it: a legal move by the side to move extends the open game, while other changes to the
 * play area close it and start a new one from the board's position. begin() has to come first,
 * since the other events return nothing while no game is open. After a move, takeRewrite() tells
 * whether the header's result tags need overwriting.
 */
#include "record/game_record.h"

#include <array>

#include "record/grid_position.h"
#include "record/legal_moves.h"

namespace riverlink::record {

namespace {

constexpr std::array<std::string_view, 8> kKindNames = {"",        "chariot", "horse",  "elephant",
                                                        "advisor", "general", "cannon", "soldier"};

std::string sideName(Side side) {
  return side == Side::red ? "red" : "black";
}

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

std::string pieceName(int code) {
  if (!game::isPiece(code)) return "piece code " + std::to_string(code);
  auto piece = static_cast<Piece>(code);
  return sideName(sideOf(piece)) + " " +
         std::string(kKindNames[static_cast<std::size_t>(kindOf(piece))]);
}

// A move from the point to itself borrows the ICCS writer; the first two characters are the point.
// Outside the play area the name is empty.
std::string pointName(int column, int row) {
  if (!inPlayArea(column, row)) return "";
  auto move = moveBetweenCells(column, row, column, row);
  return iccsText(*move).substr(0, 2);
}

std::string playerName(game::Player player) {
  switch (player) {
    case game::Player::caller:
      return "the caller";
    case game::Player::answerer:
      return "the answerer";
    case game::Player::onePc:
      break;
  }
  return "";
}

std::string tag(std::string_view name, std::string_view value) {
  std::string text = "[" + std::string(name) + " \"";
  for (char c : value) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"]\n";
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

// A line feed becomes \x0A and a backslash \x5C. Because backslashes are escaped too, a text that
// already contains "\x41" comes back as typed and not as "A".
std::string escapeComment(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126 && c != '}' && c != '\\') {
      escaped += c;
    } else {
      escaped += "\\x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}

std::string unescapeComment(std::string_view text) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that does not begin a full \xHH, such as one cut off at the end of the text, is
    // kept as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0) {
      plain += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

namespace {

struct Ending {
  std::string result = "*", termination = "unterminated";
};

// The longest Termination text, for the width the header keeps for it.
constexpr std::size_t kTerminationWidth = std::string_view("black has lost its general").size();

// How the game stands when the board shows this position: over when a side has lost its general
// or the side to move has no legal move (in Xiangqi a stalemated side loses too).
Ending endingOf(const Position& position) {
  // Generals are counted before isPlayable is asked, because a board lacking one is not playable
  // and would otherwise pass for an unfinished game. Other counts, such as none on either side,
  // leave the result at "*".
  int redGenerals = 0, blackGenerals = 0;
  for (Piece piece : position.board) {
    if (kindOf(piece) != Kind::general) continue;
    ++(sideOf(piece) == Side::red ? redGenerals : blackGenerals);
  }
  if (redGenerals == 1 && blackGenerals == 0) return {"1-0", "black has lost its general"};
  if (redGenerals == 0 && blackGenerals == 1) return {"0-1", "red has lost its general"};
  if (!isPlayable(position)) return {};
  Outcome outcome = outcomeOf(position);
  if (outcome == Outcome::playing) return {};
  Side loser = position.toMove;
  return {loser == Side::red ? "0-1" : "1-0",
          sideName(loser) + (outcome == Outcome::checkmate ? " is checkmated" : " is stalemated")};
}

// The Result and Termination tags at their full width, so that either can be written over
// the other in place.
std::string endingTags(const Ending& ending) {
  std::string result = tag("Result", ending.result);
  // The padding goes between the closing bracket and the line feed, outside the quoted value. "*"
  // gets 6 spaces and "1-0" gets 4, so the line's length stays the same.
  result.insert(result.size() - 1, std::string("1/2-1/2").size() - ending.result.size(), ' ');
  std::string termination = tag("Termination", ending.termination);
  // No termination text may be longer than kTerminationWidth, or this unsigned subtraction wraps
  // round. "unterminated" has 12 of the 26 characters and gets 14 spaces.
  termination.insert(termination.size() - 1, kTerminationWidth - ending.termination.size(), ' ');
  return result + termination;
}

}  // namespace

std::string GameRecord::given() {
  std::string text = std::move(pending_);
  pending_.clear();
  // given_ has to grow by exactly what is returned, since endingAt_ is measured from it.
  given_ += text.size();
  return text;
}

std::optional<RecordRewrite> GameRecord::takeRewrite() {
  auto rewrite = std::move(rewrite_);
  rewrite_.reset();
  return rewrite;
}

std::string GameRecord::begin(const game::Grid& grid) {
  startGame(positionOfGrid(grid, Side::red), "");
  return given();
}

void GameRecord::startGame(const Position& from, const std::string& note) {
  // The old game must be closed before the fields are reset: its last line needs its own result_
  // and redMoveOnLine_.
  closeGame();
  ++round_;
  open_ = true;
  position_ = from;
  moveNumber_ = 1;
  moves_ = 0;
  redMoveOnLine_ = false;
  // A rewrite not yet taken is dropped here, so callers take it after each entry and before the
  // next.
  rewrite_.reset();
  Ending ending = endingOf(from);
  result_ = ending.result;
  pending_ += tag("Game", "Chinese Chess");
  pending_ += tag("Event", "Riverlink game");
  pending_ += tag("Site", header_.site);
  pending_ += tag("Date", header_.date);
  pending_ += tag("Round", std::to_string(round_));
  pending_ += tag("Red", "Left player");
  pending_ += tag("Black", "Right player");
  // The offset counts text still pending as well: with 200 bytes given and 50 waiting, the tags
  // start at 250.
  endingAt_ = given_ + pending_.size();
  pending_ += endingTags(ending);
  pending_ += tag("Format", "ICCS");
  if (from != startingPosition()) {
    pending_ += tag("SetUp", "1");
    pending_ += tag("FEN", fenOf(from, record::PieceLetters::he));
  }
  pending_ += "\n";
  if (!note.empty()) comment(note);
}

void GameRecord::closeGame() {
  if (!open_) return;
  open_ = false;
  // PGN ends a game's moves with its result; a space parts it from a red move still on the line.
  pending_ += (redMoveOnLine_ ? " " : "") + result_ + "\n\n";
  redMoveOnLine_ = false;
}

std::string GameRecord::end() {
  closeGame();
  return given();
}

void GameRecord::comment(const std::string& text) {
  pending_ += (redMoveOnLine_ ? "\n{" : "{") + escapeComment(text) + "}\n";
  // A comment breaks the move line, so a black move after it is written with its own number, as
  // "3...".
  redMoveOnLine_ = false;
}

void GameRecord::moveText(Move move) {
  if (position_.toMove == Side::red) {
    pending_ += std::to_string(moveNumber_) + ". " + iccsText(move);
    redMoveOnLine_ = true;
  } else {
    // Black's move completes red's line when there is one; a game that opens with black to move
    // starts with "1...". The number goes up only after black.
    pending_ += redMoveOnLine_ ? " " + iccsText(move) + "\n"
                               : std::to_string(moveNumber_) + "... " + iccsText(move) + "\n";
    redMoveOnLine_ = false;
    ++moveNumber_;
  }
  makeMove(position_, move);
  ++moves_;
  Ending ending = endingOf(position_);
  // Only a changed result asks for a rewrite; the new tags have the width of the old, so they
  // cover them exactly.
  if (ending.result != result_) {
    result_ = ending.result;
    rewrite_ = RecordRewrite{endingAt_, endingTags(ending)};
  }
}

std::string GameRecord::pieceMoving(const game::Grid& before, int sc, int sr, int dc, int dr) {
  if (!open_) return "";
  game::Grid after = before;
  game::movePiece(after, sc, sr, dc, dr);
  // Both positions get the same side to move, so the comparisons below concern the boards alone.
  Position now = positionOfGrid(before, position_.toMove);
  Position next = positionOfGrid(after, position_.toMove);
  if (now.board != position_.board) {
    // The board changed in a way no entry told of: the record follows the board.
    startGame(now, "The board changed");
  }
  // Nothing changed on the play area, as when a piece moves between two cells beside it. given()
  // still returns the header of a game just started above.
  if (next.board == now.board) return given();

  int code = before.at(sc, sr);
  auto move = moveBetweenCells(sc, sr, dc, dr);
  if (move && game::isPiece(code)) {
    Side mover = sideOf(static_cast<Piece>(code));
    // Legality is judged for the owner of the piece, whoever's turn it is, so that a move out of
    // turn can be told from an illegal one.
    Position asMover = now;
    asMover.toMove = mover;
    bool legal = isPlayable(asMover) && isLegal(asMover, *move);
    if (legal && mover == position_.toMove) {
      moveText(*move);
      return given();
    }
    if (legal) {
      // The other side moves: a game of its own from here, with that side to move.
      std::string note =
          capitalised(sideName(mover)) + (moves_ == 0 ? " moves first" : " moves twice in a row");
      // The new game starts from the board before the move, so the move itself can be recorded as
      // its first.
      startGame(asMover, note);
      moveText(*move);
      return given();
    }
    // An illegal move cannot stand in the move text, so the new game starts from the board after
    // it, with the other side to move.
    next.toMove = opponent(mover);
    startGame(next, capitalised(pieceName(code)) + " " + iccsText(*move) + ": not a legal move");
    return given();
  }
  std::string note;
  if (move) {
    // Only a code that is no piece gets here: it moved over the board all the same.
    note = "A " + pieceName(code) + " moved from " + pointName(sc, sr) + " to " + pointName(dc, dr);
  } else if (inPlayArea(dc, dr)) {
    note = "A " + pieceName(code) + " from beside the board to " + pointName(dc, dr);
  } else if (inPlayArea(sc, sr)) {
    note = "The " + pieceName(code) + " on " + pointName(sc, sr) + " taken off the board";
  } else {
    note = "The board changed";
  }
  // Here the side to move carries over from the open game.
  startGame(next, note);
  return given();
}

std::string GameRecord::positionSet(const game::Grid& after, game::PositionChange change,
                                    game::Player by) {
  if (!open_) return "";
  std::string who = playerName(by);
  std::string note = change == game::PositionChange::newGame ? "New game (F4)" : "Position loaded";
  if (!who.empty()) note += " by " + who;
  // A set position has red to move, whoever's turn it was before.
  startGame(positionOfGrid(after, Side::red), note);
  return given();
}

std::string GameRecord::messageLine(std::string_view text, game::Player from) {
  if (!open_ || text.empty()) return "";
  std::string who = playerName(from);
  // The cut comes before escaping, so the written comment can be longer: a byte outside printable
  // ASCII takes four characters.
  std::string shown(text.substr(0, kMessageLineLength));
  comment((who.empty() ? "Message: " : "Message from " + who + ": ") + shown);
  return given();
}

}  // namespace riverlink::record
