// The rules of play against the published perft counts, and against fairy-stockfish move for
// move on the same positions; FEN and ICCS as other programs write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/grid_position.h"
#include "record/legal_moves.h"
#include "support/fairy_stockfish.h"

namespace riverlink::record {
namespace {

const std::string kStartFen =
    "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - 0 1";

struct PerftCase {
  std::string fen;
  std::vector<std::uint64_t> counts;  // depths 1, 2, ...
};

// The starting position and the usual set of engine test positions with their published counts.
const PerftCase kPerftCases[] = {
    {kStartFen, {44, 1920, 79666, 3290240}},
    {"r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 w", {38, 1128, 43929, 1339047}},
    {"1cbak4/9/n2a5/2p1p3p/5cp2/2n2N3/6PCP/3AB4/2C6/3A1K1N1 w", {7, 281, 8620, 326201}},
    {"5a3/3k5/3aR4/9/5r3/5n3/9/3A1A3/5K3/2BC2B2 w", {25, 424, 9850, 202884}},
    {"CRN1k1b2/3ca4/4ba3/9/2nr5/9/9/4B4/4A4/4KA3 w", {28, 516, 14808, 395483}},
    {"R1N1k1b2/9/3aba3/9/2nr5/2B6/9/4B4/4A4/4KA3 w", {21, 364, 7626, 162837}},
    {"C1nNk4/9/9/9/9/9/n1pp5/B3C4/9/3A1K3 w", {28, 222, 6241, 64971}},
    {"4ka3/4a4/9/9/4N4/p8/9/4C3c/7n1/2BK5 w", {23, 345, 8124, 149272}},
    {"2b1ka3/9/b3N4/4n4/9/9/9/4C4/2p6/2BK5 w", {21, 195, 3883, 48060}},
};

Position fromFen(const std::string& fen) {
  auto parsed = positionFromFen(fen);
  if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << fen << ": " << *error;
  return std::get_if<Position>(&parsed) ? std::get<Position>(parsed) : Position{};
}

std::set<std::string> iccsMoves(const Position& position) {
  MoveList moves;
  legalMoves(position, moves);
  std::set<std::string> texts;
  for (Move move : moves) texts.insert(iccsText(move));
  return texts;
}

TEST(LegalMovesTest, PerftCountsMatchThePublishedOnes) {
  for (const auto& c : kPerftCases) {
    SCOPED_TRACE(c.fen);
    Position position = fromFen(c.fen);
    for (std::size_t depth = 1; depth <= c.counts.size(); ++depth)
      EXPECT_EQ(perft(position, static_cast<int>(depth)), c.counts[depth - 1]) << "depth " << depth;
  }
}

// The engine's own counts, and at every position one move deep its list of moves.
TEST(LegalMovesTest, FairyStockfishAgreesMoveForMove) {
  auto engine = testing::FairyStockfish::start();
  if (!engine) GTEST_SKIP() << testing::FairyStockfish::kProgram << " is not installed";
  for (const auto& c : kPerftCases) {
    SCOPED_TRACE(c.fen);
    Position position = fromFen(c.fen);
    EXPECT_EQ(engine->perft(c.fen, 3), perft(position, 3));
    EXPECT_EQ(engine->legalMoves(c.fen), iccsMoves(position));
    for (const auto& first : iccsMoves(position)) {
      Position next = position;
      makeMove(next, *parseIccs(first));
      EXPECT_EQ(engine->legalMoves(c.fen, {first}), iccsMoves(next)) << "after " << first;
      // The board and the side to move; the engine counts the moves since a capture.
      EXPECT_EQ(engine->fenAfter(c.fen, {first}).substr(0, fenOf(next).find(" - ")),
                fenOf(next).substr(0, fenOf(next).find(" - ")))
          << "after " << first;
    }
  }
}

TEST(LegalMovesTest, IccsNamesFilesFromRedsLeftAndRanksFromRedsSide) {
  Position start = startingPosition();
  EXPECT_EQ(fenOf(start), kStartFen);
  auto move = parseIccs("h2e2");
  ASSERT_TRUE(move);
  EXPECT_EQ(iccsText(*move), "h2e2");
  EXPECT_EQ(start.board[move->from], pieceOf(Side::red, Kind::cannon));
  EXPECT_TRUE(isLegal(start, *move));
  // The same cannon on the game's grid: column 3 (red's third rank), row 8 (file h).
  EXPECT_EQ(moveBetweenCells(3, 8, 3, 5), move);
  EXPECT_EQ(moveBetweenCells(11, 1, 3, 5), std::nullopt);  // the discard column is no point
  for (const char* bad : {"", "h2e", "h2e2x", "j2e2", "h2e:", "h-e2"})
    EXPECT_EQ(parseIccs(bad), std::nullopt) << bad;
  EXPECT_EQ(parseIccs("H2E2"), move);
}

TEST(LegalMovesTest, CheckMateStalemateAndTheFacingGenerals) {
  // Black's general faces red's on an open file: red may not leave the file open...
  Position facing = fromFen("4k4/9/9/9/9/9/9/9/4R4/4K4 w");
  EXPECT_FALSE(isLegal(facing, *parseIccs("e1d1")));
  EXPECT_TRUE(isLegal(facing, *parseIccs("e1e8")));
  // ...and black to move with the file open is a position that cannot arise.
  EXPECT_FALSE(isPlayable(fromFen("4k4/9/9/9/9/9/9/9/9/4K4 w")));
  EXPECT_TRUE(isPlayable(fromFen("4k4/9/9/9/9/9/9/9/9/3K5 w")));
  EXPECT_FALSE(isPlayable(fromFen("4k4/9/9/9/9/9/9/9/9/9 w")));      // no red general
  EXPECT_FALSE(isPlayable(fromFen("4k4/9/9/9/9/9/9/4K4/9/3K5 w")));  // two of them
  EXPECT_FALSE(isPlayable(fromFen("4k4/9/9/9/4K4/9/9/9/9/9 w")));    // out of the palace
  // Black's general on d9 with rank 8 covered and the e file open to red's general: with a
  // chariot on the d file too it is mate, without it stalemate; both lose in Xiangqi.
  Position mate = fromFen("3k5/R8/9/9/9/9/9/9/9/3RK4 b");
  EXPECT_TRUE(inCheck(mate, Side::black));
  EXPECT_EQ(outcomeOf(mate), Outcome::checkmate);
  Position stalemate = fromFen("3k5/R8/9/9/9/9/9/9/9/4K4 b");
  EXPECT_FALSE(inCheck(stalemate, Side::black));
  EXPECT_EQ(outcomeOf(stalemate), Outcome::stalemate);
  EXPECT_EQ(outcomeOf(fromFen("3k5/R8/9/9/9/9/9/9/9/5K3 b")), Outcome::playing);
  EXPECT_EQ(outcomeOf(startingPosition()), Outcome::playing);
}

TEST(LegalMovesTest, TheGridMapsAsRiverlinkFenMapsIt) {
  game::Grid grid;
  game::newPosition(grid);
  grid.at(2, 2) = 8;  // no piece: empty to the rules
  Position position = positionOfGrid(grid, Side::black);
  EXPECT_EQ(fenOf(position), kStartFen.substr(0, kStartFen.find(' ')) + " b - - 0 1");
  game::Grid back;
  placePosition(back, position);
  grid.at(2, 2) = 0;
  EXPECT_EQ(back, [&] {
    game::Grid play = grid;
    for (int c = 11; c <= 13; ++c)
      for (int r = 0; r < game::kRows; ++r) play.at(c, r) = 0;
    return play;
  }());
}

}  // namespace
}  // namespace riverlink::record
