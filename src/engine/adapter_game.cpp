/*
 * Plays black against a person whose program talks over a peer line, with a UCI engine choosing
 * the moves. Incoming bytes become messages, which go one at a time to handle. It updates grid_, a
 * copy of the program's board, and then treats the change as a legal red move, a new game or a
 * position to judge afresh. A legal move passes through redMoved and reply to the engine, whose
 * answer goes out as a pick-up and a drop. turn_ is red while a red move can be accepted, and
 * history_ holds the boards undo returns to.
 */
#include "engine/adapter_game.h"

#include <algorithm>
#include <cctype>

namespace riverlink::engine {

namespace {

bool inPlayArea(int column, int row) {
  return column >= 1 && column <= 10 && row >= 1 && row <= 9;
}

// Leaves out the trays, so refilling them does not count as a change of position.
bool samePlayArea(const game::Grid& a, const game::Grid& b) {
  for (int c = 1; c <= 10; ++c)
    for (int r = 1; r <= 9; ++r)
      if (a.at(c, r) != b.at(c, r)) return false;
  return true;
}

std::string lowerTrimmed(std::string_view text) {
  std::string out;
  // tolower is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  auto last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

// What the program itself sends around its save and load dialogs; nothing the player said.
bool isProgramNotice(std::string_view text) {
  return text.starts_with(" Remote is") || text.starts_with("   This game is now saved") ||
         text.starts_with("   The game ") || text.starts_with("LOAD GAME CANCELED");
}

}  // namespace

AdapterGame::AdapterGame(EnginePlayer& engine, PeerLine& line, int level)
    : engine_(engine), line_(line), level_(std::clamp(level, kLowestLevel, kHighestLevel)) {
  game::newPosition(grid_);
  game::refillTrays(grid_);
}

void AdapterGame::received(std::string_view bytes) {
  reader_.feed(bytes);
  while (!hungUp_) {
    // Queued messages are older than those still in the reader, since reply moves arrivals here
    // while it runs, so they go first.
    if (queue_.empty()) {
      auto message = reader_.next();
      if (!message) break;
      queue_.push_back(std::move(*message));
    }
    PeerMessage message = std::move(queue_.front());
    // Off the queue before the call, because handle can reach reply, which appends to queue_.
    queue_.pop_front();
    handle(message);
  }
}

void AdapterGame::chat(std::string_view text) {
  line_.send(peer::encodeText(text.substr(0, kChatLimit)));
}

void AdapterGame::greet() {
  if (std::exchange(greeted_, true)) return;
  chat("Level " + std::to_string(level_) + ": you are red, on the left");
}

// Repeats on grid_ what the program has already done on its own board, legal or not, so the two
// stay alike; judging the change is left to the caller.
void AdapterGame::applyToBoard(const PeerMessage& message) {
  using Kind = PeerMessage::Kind;
  if (message.kind == Kind::move) {
    const auto& m = message.move;
    game::movePiece(grid_, m.fromColumn, m.fromRow, m.toColumn, m.toRow);
  } else if (message.kind == Kind::newPosition) {
    game::newPosition(grid_);
  } else if (message.kind == Kind::position) {
    // Cell k is column 1 + k / 9, row 1 + k % 9, stored as it came.
    for (std::size_t k = 0; k < message.cells.size(); ++k) {
      grid_.at(1 + static_cast<int>(k / 9), 1 + static_cast<int>(k % 9)) =
          static_cast<game::PieceCode>(message.cells[k]);
    }
  }
  // The program refills its trays at the redraw that follows every change.
  game::refillTrays(grid_);
}

void AdapterGame::handle(const PeerMessage& message) {
  using Kind = PeerMessage::Kind;
  if (message.kind == Kind::hangUp) {
    // Ends the loop in received: messages queued behind the hang-up and a deferred move are not
    // carried out.
    hungUp_ = true;
    return;
  }
  if (deferred_) {
    // Sent before the computer's move reached the program, so applied there first.
    if (message.kind == Kind::text) {
      // Words such as hint or undo are dropped here, yet the message still counts down
      // deferredAfter_.
      if (message.text.empty()) greet();
    } else {
      applyToBoard(message);
      changedWhileMoving_ = true;
    }
    if (--deferredAfter_ <= 0) finishMove();
    return;
  }
  // Legality is judged on the board before the move, and applyToBoard changes grid_.
  game::Grid before = grid_;
  applyToBoard(message);
  switch (message.kind) {
    case Kind::move: {
      const auto& m = message.move;
      CellMove move{m.fromColumn, m.fromRow, m.toColumn, m.toRow};
      if (samePlayArea(before, grid_)) return;  // a piece put back where it was, a tray to a tray
      if (turn_ == Turn::red && inPlayArea(move.sc, move.sr) && inPlayArea(move.dc, move.dr) &&
          isLegal(before, Side::red, move)) {
        return redMoved(before, move);
      }
      // The program already shows the move, so it is not taken back: the board becomes a new
      // start, with nothing left to undo.
      return setUp("Your move: that was not a legal move");
    }
    case Kind::newPosition:
      history_.clear();
      turn_ = Turn::red;
      return chat("New game: your move");
    case Kind::position:
      return setUp("Your move from this position");
    case Kind::hangUp:
      return;
    case Kind::text:
      if (message.text.empty()) return greet();  // the program's line end at game entry
      return chatCommand(message.text);
  }
}

// Starts over from whatever board stands, with red to move. On each early return turn_ stays none,
// so hint and go are refused until a later change gives a playable board. Having no legal move
// loses even without check, as xiangqi has it.
void AdapterGame::setUp(std::string_view why) {
  history_.clear();
  turn_ = Turn::none;
  using Verdict = PositionCheck::Verdict;
  switch (checkPosition(grid_, Side::red).verdict) {
    case Verdict::blackGeneralLost:
      return chat("You took my general: you win");
    case Verdict::redGeneralLost:
      return chat("Your general is gone: I win");
    case Verdict::impossible:
      return chat("I can't play from this position");
    case Verdict::playable:
      break;
  }
  if (legalMoves(grid_, Side::red).empty()) {
    return chat(inCheck(grid_, Side::red) ? "Checkmate: I win" : "Stalemate: I win");
  }
  turn_ = Turn::red;
  chat(why);
}

void AdapterGame::redMoved(const game::Grid& before, CellMove) {
  history_.push_back(before);
  turn_ = Turn::none;
  if (legalMoves(grid_, Side::black).empty()) {
    return chat(inCheck(grid_, Side::black) ? "Checkmate: you win!" : "Stalemate: you win!");
  }
  reply();
}

void AdapterGame::reply() {
  auto answer = engine_.bestMove(positionFen(grid_, Side::black), strengthOf(level_).moveTime);
  // Without an answer black passes: the board as it stands, red to move again.
  if (auto* fault = std::get_if<UciFault>(&answer)) return setUp(fault->text + ": your move");
  CellMove move{};
  const std::string& text = std::get<std::string>(answer);
  if (!uciToCells(text, move) || !isLegal(grid_, Side::black, move)) {
    return setUp("The engine's move was illegal: your move");
  }
  // A change the player made while the engine thought leaves this answer for a board that no
  // longer stands; what came is handled as a change out of turn.
  takeArrived(line_.poll());
  if (boardChangeWaiting()) {
    // Drops the board redMoved pushed, as no answer follows it. turn_ is still none, so handle
    // will not take a waiting move for a legal red one.
    history_.pop_back();
    return;
  }
  line_.send(peer::encodeMovePickUp(move.sc, move.sr));
  takeArrived(line_.pause(kCarryTime));
  line_.send(peer::encodeMoveDrop(move.dc, move.dr));
  // Whatever the program began sending before the drop went there is applied there first.
  int before = static_cast<int>(queue_.size()) + (reader_.partial() ? 1 : 0);
  if (before > 0) {
    // With one whole message queued and another half received, the count is 2: handle applies
    // both, reaches 0 and calls finishMove.
    deferred_ = move;
    deferredAfter_ = before;
    changedWhileMoving_ = false;
    return;
  }
  playEngineMove(move);
}

// Takes every whole message out of the reader, so reply has at most one unfinished message to add
// to the queue's size.
void AdapterGame::takeArrived(std::string_view bytes) {
  reader_.feed(bytes);
  for (auto message = reader_.next(); message; message = reader_.next()) {
    queue_.push_back(std::move(*message));
  }
}

// Everything but text counts, a hang-up included, so reply then sends no move.
bool AdapterGame::boardChangeWaiting() const {
  if (reader_.boardPending()) return true;
  return std::any_of(queue_.begin(), queue_.end(), [](const PeerMessage& message) {
    return message.kind != PeerMessage::Kind::text;
  });
}

void AdapterGame::finishMove() {
  // Clearing deferred_ returns handle to its normal path for the next message.
  auto move = *std::exchange(deferred_, std::nullopt);
  if (changedWhileMoving_) {
    // The move was checked against an older board, so it is carried out unjudged, as on the
    // program's side, and setUp then judges the result.
    game::movePiece(grid_, move.sc, move.sr, move.dc, move.dr);
    game::refillTrays(grid_);
    return setUp("You moved while I was moving");
  }
  playEngineMove(move);
}

// Called once the program has the move too. history_ keeps its last board even at checkmate, so
// undo still works then.
void AdapterGame::playEngineMove(CellMove move) {
  game::movePiece(grid_, move.sc, move.sr, move.dc, move.dr);
  game::refillTrays(grid_);
  turn_ = Turn::red;
  if (legalMoves(grid_, Side::red).empty()) {
    turn_ = Turn::none;
    return chat(inCheck(grid_, Side::red) ? "Checkmate: I win" : "Stalemate: I win");
  }
  if (inCheck(grid_, Side::red)) chat("Check!");
}

void AdapterGame::chatCommand(std::string_view text) {
  // Must come before the trimming, as the notices are matched with their leading spaces and
  // capitals; otherwise they would draw the help line.
  if (isProgramNotice(text)) return;
  std::string said = lowerTrimmed(text);
  if (said.empty()) return;
  if (said == "hint") return hint();
  if (said == "undo") return undo();
  if (said == "go") return moveNow();
  if (said.starts_with("level")) return changeLevel(std::string_view(said).substr(5));
  chat("Good luck! Say hint, undo, go, level 1-8");
}

void AdapterGame::hint() {
  if (turn_ != Turn::red) return chat("No hint: it is not your move");
  // Thinks for a fifth of the top level's time, whatever level is being played.
  auto answer =
      engine_.bestMove(positionFen(grid_, Side::red), strengthOf(kHighestLevel).moveTime / 5);
  if (auto* fault = std::get_if<UciFault>(&answer)) return chat(fault->text);
  CellMove move{};
  if (!uciToCells(std::get<std::string>(answer), move) || !isLegal(grid_, Side::red, move)) {
    return chat("No hint: the engine made no sense");
  }
  chat("Hint: " + describeMove(grid_, move));
}

// Red passes: black moves from the board as it stands (a loaded position with black to move).
void AdapterGame::moveNow() {
  if (turn_ != Turn::red) return chat("It is not your move");
  if (checkPosition(grid_, Side::black).verdict != PositionCheck::Verdict::playable) {
    return chat("I can't play from this position");
  }
  // The unchanged board goes into history_, so undo returns to the point where red passed.
  redMoved(grid_, {});
}

// Takes back red's move and black's answer together, since history_ gets one board per red turn.
// It does not look at turn_, so a finished game can be reopened.
void AdapterGame::undo() {
  if (history_.empty()) return chat("Nothing to take back");
  for (int c = 1; c <= 10; ++c)
    for (int r = 1; r <= 9; ++r) grid_.at(c, r) = history_.back().at(c, r);
  history_.pop_back();
  game::refillTrays(grid_);
  turn_ = Turn::red;
  sendPosition();
  chat("Taken back: your move");
}

// Uses the same cell order as applyToBoard: k = 13 is column 2, row 5.
void AdapterGame::sendPosition() {
  peer::PositionCells cells{};
  for (std::size_t k = 0; k < cells.size(); ++k) {
    cells[k] = static_cast<std::uint8_t>(
        grid_.at(1 + static_cast<int>(k / 9), 1 + static_cast<int>(k % 9)));
  }
  line_.send(peer::encodePosition(cells));
}

void AdapterGame::changeLevel(std::string_view argument) {
  while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
  // One character must remain: "level 3" arrives as " 3" and passes as "3", while "level 10"
  // leaves two and is refused.
  if (argument.size() != 1 || argument[0] < '0' + kLowestLevel ||
      argument[0] > '0' + kHighestLevel) {
    return chat("Say level 1 to 8");
  }
  level_ = argument[0] - '0';
  if (auto fault = engine_.setSkill(strengthOf(level_).skill)) return chat(fault->text);
  chat("Level " + std::to_string(level_) + " it is");
}

}  // namespace riverlink::engine
