/*
 * Finds the legal moves in two passes: Generator lists where each piece could go by its own way of
 * moving, then legalMoves plays each candidate on a copy and keeps those that leave the mover's
 * general unattacked. inCheck answers that by looking outward from the general, so no enemy moves
 * are generated. The legality test, the outcome and the move count are built on legalMoves, which
 * does not ask whether the position is playable; a caller that needs this calls isPlayable itself.
 */
#include "record/legal_moves.h"

#include <algorithm>

namespace riverlink::record {

namespace {

struct Step {
  int file, rank;
};

constexpr Step kOrthogonal[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr Step kDiagonal[] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
// A horse's eight targets, each with the point beside it that blocks it (its leg).
constexpr Step kHorse[][2] = {{{1, 2}, {0, 1}},    {{-1, 2}, {0, 1}},  {{1, -2}, {0, -1}},
                              {{-1, -2}, {0, -1}}, {{2, 1}, {1, 0}},   {{2, -1}, {1, 0}},
                              {{-2, 1}, {-1, 0}},  {{-2, -1}, {-1, 0}}};

constexpr bool onBoard(int file, int rank) {
  return file >= 0 && file < kFiles && rank >= 0 && rank < kRanks;
}

constexpr bool inPalace(Side side, int file, int rank) {
  bool ranks = side == Side::red ? rank >= 0 && rank <= 2 : rank >= 7 && rank < kRanks;
  return file >= 3 && file <= 5 && ranks;
}

constexpr bool onOwnHalf(Side side, int rank) {
  return side == Side::red ? rank <= 4 : rank >= 5;
}

constexpr int forward(Side side) {
  return side == Side::red ? 1 : -1;
}

class Generator {
 public:
  Generator(const Position& position, MoveList& moves)
      : p_(position), side_(position.toMove), moves_(moves) {}

  void all() {
    for (int square = 0; square < kSquares; ++square) {
      Piece piece = p_.board[static_cast<std::size_t>(square)];
      if (piece <= 0 || kindOf(piece) == Kind::none || sideOf(piece) != side_) continue;
      // A code of this side beyond soldier gets no moves, yet it still fills its point, so it
      // blocks lines and legs like a piece.
      if (static_cast<int>(kindOf(piece)) > static_cast<int>(Kind::soldier)) continue;
      pieceMoves(square, kindOf(piece));
    }
  }

 private:
  bool own(int file, int rank) const {
    Piece piece = p_.at(file, rank);
    return piece > 0 && sideOf(piece) == side_;
  }
  // Callers have already checked that the target is on the board; a target held by the mover's own
  // piece is dropped here for them.
  void add(int from, int file, int rank) {
    if (own(file, rank)) return;
    moves_.push({static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(squareAt(file, rank))});
  }

  void pieceMoves(int from, Kind kind) {
    int f = fileOf(from), r = rankOf(from);
    switch (kind) {
      case Kind::chariot:
      case Kind::cannon:
        for (auto step : kOrthogonal) slide(from, f, r, step, kind == Kind::cannon);
        break;
      case Kind::horse:
        for (const auto& jump : kHorse) {
          int tf = f + jump[0].file, tr = r + jump[0].rank;
          // With the target on the board the leg is too, since it lies between horse and target,
          // so testing onBoard first covers both reads. From file 1, rank 0 to file 2, rank 2 the
          // leg is file 1, rank 1.
          if (onBoard(tf, tr) && p_.at(f + jump[1].file, r + jump[1].rank) == 0) add(from, tf, tr);
        }
        break;
      case Kind::elephant:
        for (auto step : kDiagonal) {
          int tf = f + 2 * step.file, tr = r + 2 * step.rank;
          if (onBoard(tf, tr) && onOwnHalf(side_, tr) && p_.at(f + step.file, r + step.rank) == 0)
            add(from, tf, tr);
        }
        break;
      case Kind::advisor:
        for (auto step : kDiagonal) {
          int tf = f + step.file, tr = r + step.rank;
          if (inPalace(side_, tf, tr)) add(from, tf, tr);
        }
        break;
      case Kind::general:
        for (auto step : kOrthogonal) {
          int tf = f + step.file, tr = r + step.rank;
          if (inPalace(side_, tf, tr)) add(from, tf, tr);
        }
        break;
      case Kind::soldier: {
        int tr = r + forward(side_);
        if (onBoard(f, tr)) add(from, f, tr);
        // The soldier's present rank decides, not its target: a red one at rank 4 can only step
        // ahead, and from rank 5 on it may also go sideways.
        if (!onOwnHalf(side_, r)) {
          if (f > 0) add(from, f - 1, r);
          if (f < kFiles - 1) add(from, f + 1, r);
        }
        break;
      }
      case Kind::none:
        break;
    }
  }

  // A chariot goes to every point up to and onto the first piece; a cannon goes to the empty
  // points before it and captures only over it (the screen).
  void slide(int from, int f, int r, Step step, bool cannon) {
    int tf = f + step.file, tr = r + step.rank;
    for (; onBoard(tf, tr); tf += step.file, tr += step.rank) {
      if (p_.at(tf, tr) != 0) break;
      add(from, tf, tr);
    }
    if (!onBoard(tf, tr)) return;
    if (!cannon) return add(from, tf, tr);
    for (tf += step.file, tr += step.rank; onBoard(tf, tr); tf += step.file, tr += step.rank) {
      // The first piece beyond the screen ends the search whichever side it belongs to; add() then
      // drops it if it is the mover's own.
      if (p_.at(tf, tr) != 0) return add(from, tf, tr);
    }
  }

  const Position& p_;
  Side side_;
  MoveList& moves_;
};

// Gives -1 when the side has no general, which callers must rule out before using the square.
int generalSquare(const Position& position, Side side) {
  Piece general = pieceOf(side, Kind::general);
  // The general keeps to its palace in play, so look there first.
  int first = side == Side::red ? 0 : 7;
  for (int rank = first; rank < first + 3; ++rank)
    for (int file = 3; file <= 5; ++file)
      if (position.at(file, rank) == general) return squareAt(file, rank);
  auto it = std::find(position.board.begin(), position.board.end(), general);
  return it == position.board.end() ? -1 : static_cast<int>(it - position.board.begin());
}

bool isEnemy(Piece piece, Side side, Kind kind) {
  return piece == pieceOf(opponent(side), kind);
}

}  // namespace

bool MoveList::contains(Move move) const {
  return std::find(begin(), end(), move) != end();
}

bool inCheck(const Position& position, Side side) {
  int square = generalSquare(position, side);
  if (square < 0) return false;
  int f = fileOf(square), r = rankOf(square);
  // Along the lines: a chariot as the first piece, a cannon as the second, or the other general
  // facing this one on the file with nothing between.
  for (auto step : kOrthogonal) {
    int tf = f + step.file, tr = r + step.rank;
    while (onBoard(tf, tr) && position.at(tf, tr) == 0) tf += step.file, tr += step.rank;
    if (!onBoard(tf, tr)) continue;
    Piece first = position.at(tf, tr);
    if (isEnemy(first, side, Kind::chariot)) return true;
    if (step.file == 0 && isEnemy(first, side, Kind::general)) return true;
    // Whatever stands first, of either side, serves as the screen for a cannon; a second piece of
    // another kind closes the line.
    for (tf += step.file, tr += step.rank; onBoard(tf, tr); tf += step.file, tr += step.rank) {
      Piece second = position.at(tf, tr);
      if (second == 0) continue;
      if (isEnemy(second, side, Kind::cannon)) return true;
      break;
    }
  }
  // A horse two points along and one across, its leg beside itself free.
  for (const auto& jump : kHorse) {
    // The table is read backwards from the general: the horse stands at the point from which the
    // jump lands here, and the leg is beside the horse. For a general at file 4, rank 0 and the
    // jump {1, -2}, that is a horse at file 3, rank 2 with its leg at rank 1.
    int hf = f - jump[0].file, hr = r - jump[0].rank;
    if (!onBoard(hf, hr) || !isEnemy(position.at(hf, hr), side, Kind::horse)) continue;
    if (position.at(hf + jump[1].file, hr + jump[1].rank) == 0) return true;
  }
  // A soldier one point in front, or beside once it has crossed the river.
  Side enemy = opponent(side);
  // One step against the enemy's direction: for a red general at rank 0, a black soldier attacks
  // from rank 1.
  int behind = r - forward(enemy);
  if (onBoard(f, behind) && isEnemy(position.at(f, behind), side, Kind::soldier)) return true;
  for (int df : {-1, 1}) {
    if (onBoard(f + df, r) && isEnemy(position.at(f + df, r), side, Kind::soldier) &&
        !onOwnHalf(enemy, r))
      return true;
  }
  return false;
}

// Moves are appended, so the list must come in empty for its size to mean anything.
void legalMoves(const Position& position, MoveList& moves) {
  MoveList candidates;
  Generator(position, candidates).all();
  for (Move move : candidates) {
    Position next = position;
    makeMove(next, move);
    if (!inCheck(next, position.toMove)) moves.push(move);
  }
}

bool isLegal(const Position& position, Move move) {
  MoveList moves;
  legalMoves(position, moves);
  return moves.contains(move);
}

bool isPlayable(const Position& position) {
  for (Side side : {Side::red, Side::black}) {
    Piece general = pieceOf(side, Kind::general);
    // Counting first guarantees that generalSquare finds a square, so fileOf and rankOf below are
    // not given -1.
    if (std::count(position.board.begin(), position.board.end(), general) != 1) return false;
    int square = generalSquare(position, side);
    if (!inPalace(side, fileOf(square), rankOf(square))) return false;
  }
  return !inCheck(position, opponent(position.toMove));
}

Outcome outcomeOf(const Position& position) {
  MoveList moves;
  legalMoves(position, moves);
  if (!moves.empty()) return Outcome::playing;
  return inCheck(position, position.toMove) ? Outcome::checkmate : Outcome::stalemate;
}

std::uint64_t perft(const Position& position, int depth) {
  if (depth <= 0) return 1;
  MoveList moves;
  legalMoves(position, moves);
  // The last level is counted without playing its moves, which spares a copy and a call for each;
  // from the starting position depth 1 gives 44.
  if (depth == 1) return moves.size();
  std::uint64_t nodes = 0;
  for (Move move : moves) {
    Position next = position;
    makeMove(next, move);
    nodes += perft(next, depth - 1);
  }
  return nodes;
}

}  // namespace riverlink::record
