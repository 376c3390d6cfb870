// The rules of play: legal moves with check and the facing generals, mate and stalemate. The
// repetition rules (perpetual check and chase) are left out: they need the game's history, and
// a record keeps every move anyway.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "record/xiangqi_position.h"

namespace riverlink::record {

// Enough for any board, even one the game filled with chariots from its trays: no piece has
// more than 17 targets.
inline constexpr std::size_t kMaxMoves = kSquares * 17;

class MoveList {
 public:
  void push(Move move) { moves_[size_++] = move; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Move* begin() const { return moves_.data(); }
  const Move* end() const { return moves_.data() + size_; }
  Move operator[](std::size_t i) const { return moves_[i]; }
  bool contains(Move move) const;

 private:
  std::array<Move, kMaxMoves> moves_;
  std::size_t size_ = 0;
};

// Whether `side`'s general stands attacked, the facing generals included. A side with no
// general is never in check.
bool inCheck(const Position& position, Side side);

// Every move of the side to move that leaves its own general unattacked.
void legalMoves(const Position& position, MoveList& moves);
bool isLegal(const Position& position, Move move);

// A position the rules can be played from: one general of each side, each in its own palace,
// and the side that has just moved not left in check.
bool isPlayable(const Position& position);

// With no legal move the side to move has lost: checkmated when in check, stalemated when not
// (in Xiangqi both lose).
enum class Outcome { playing, checkmate, stalemate };
Outcome outcomeOf(const Position& position);

// The number of move sequences of `depth` legal moves: the usual test of a move generator.
std::uint64_t perft(const Position& position, int depth);

}  // namespace riverlink::record
