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

std::string GameRecord::begin(const game::Grid& grid) {
  return startGame(positionOfGrid(grid, Side::red), "");
}

std::string GameRecord::startGame(const Position& from, const std::string& note) {
  std::string text = end();
  ++round_;
  open_ = true;
  position_ = from;
  moveNumber_ = 1;
  moves_ = 0;
  redMoveOnLine_ = false;
  text += tag("Game", "Chinese Chess");
  text += tag("Event", "Riverlink game");
  text += tag("Site", header_.site);
  text += tag("Date", header_.date);
  text += tag("Round", std::to_string(round_));
  text += tag("Red", "Left player");
  text += tag("Black", "Right player");
  text += tag("Result", "*");
  text += tag("Format", "ICCS");
  if (from != startingPosition()) {
    text += tag("SetUp", "1");
    text += tag("FEN", fenOf(from));
  }
  text += "\n";
  if (!note.empty()) text += comment(note);
  return text;
}

std::string GameRecord::end() {
  if (!open_) return "";
  open_ = false;
  std::string text = redMoveOnLine_ ? " *\n\n" : "*\n\n";
  redMoveOnLine_ = false;
  return text;
}

std::string GameRecord::comment(const std::string& text) {
  std::string line = (redMoveOnLine_ ? "\n{" : "{") + escapeComment(text) + "}\n";
  redMoveOnLine_ = false;
  return line;
}

std::string GameRecord::moveText(Move move) {
  std::string text;
  if (position_.toMove == Side::red) {
    text = std::to_string(moveNumber_) + ". " + iccsText(move);
    redMoveOnLine_ = true;
  } else {
    text = redMoveOnLine_ ? " " + iccsText(move) + "\n"
                          : std::to_string(moveNumber_) + "... " + iccsText(move) + "\n";
    redMoveOnLine_ = false;
    ++moveNumber_;
  }
  makeMove(position_, move);
  ++moves_;
  return text;
}

std::string GameRecord::pieceMoving(const game::Grid& before, int sc, int sr, int dc, int dr) {
  if (!open_) return "";
  game::Grid after = before;
  game::movePiece(after, sc, sr, dc, dr);
  Position now = positionOfGrid(before, position_.toMove);
  Position next = positionOfGrid(after, position_.toMove);
  std::string text;
  if (now.board != position_.board) {
    // The board changed in a way no entry told of: the record follows the board.
    text += startGame(now, "The board changed");
  }
  if (next.board == now.board) return text;

  int code = before.at(sc, sr);
  auto move = moveBetweenCells(sc, sr, dc, dr);
  if (move && game::isPiece(code)) {
    Side mover = sideOf(static_cast<Piece>(code));
    Position asMover = now;
    asMover.toMove = mover;
    bool legal = isPlayable(asMover) && isLegal(asMover, *move);
    if (legal && mover == position_.toMove) return text + moveText(*move);
    if (legal) {
      // The other side moves: a game of its own from here, with that side to move.
      std::string note =
          capitalised(sideName(mover)) + (moves_ == 0 ? " moves first" : " moves twice in a row");
      text += startGame(asMover, note);
      return text + moveText(*move);
    }
    next.toMove = opponent(mover);
    return text + startGame(next, capitalised(pieceName(code)) + " " + iccsText(*move) +
                                      ": not a legal move");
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
  return text + startGame(next, note);
}

std::string GameRecord::positionSet(const game::Grid& after, game::PositionChange change,
                                    game::Player by) {
  if (!open_) return "";
  std::string who = playerName(by);
  std::string note = change == game::PositionChange::newGame ? "New game (F4)" : "Position loaded";
  if (!who.empty()) note += " by " + who;
  return startGame(positionOfGrid(after, Side::red), note);
}

std::string GameRecord::messageLine(std::string_view text, game::Player from) {
  if (!open_ || text.empty()) return "";
  std::string who = playerName(from);
  std::string shown(text.substr(0, kMessageLineLength));
  return comment((who.empty() ? "Message: " : "Message from " + who + ": ") + shown);
}

}  // namespace riverlink::record
