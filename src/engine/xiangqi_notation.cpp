// The board's cells as the engine names them, and the position as FEN.
#include <array>

#include "engine/xiangqi_rules.h"
#include "record/fen_notation.h"

namespace riverlink::engine {

namespace {

// UCI counts ranks from 1 (red's back rank) to 10, ICCS from 0 to 9; the cells of a rank and a
// file are riverlink-fen's.
bool readSquare(std::string_view text, std::size_t& i, int& column, int& row) {
  if (i >= text.size() || text[i] < 'a' || text[i] > 'i') return false;
  row = record::rowOfFile(text[i++] - 'a');
  if (i >= text.size() || text[i] < '1' || text[i] > '9') return false;
  int rank = text[i++] - '1';
  if (rank == 0 && i < text.size() && text[i] == '0') {
    rank = 9;
    ++i;
  }
  column = record::columnOfRank(rank);
  return true;
}

std::string square(int column, int row, int rankBase) {
  std::string text(1, static_cast<char>('a' + row - record::rowOfFile(0)));
  return text + std::to_string(column - record::columnOfRank(0) + rankBase);
}

constexpr std::array<std::string_view, 7> kKindNames = {"chariot", "horse",  "elephant", "advisor",
                                                        "general", "cannon", "soldier"};

}  // namespace

std::string positionFen(const game::Grid& grid, Side toMove) {
  return record::formatFen(grid, toMove == Side::black).fen;
}

bool uciToCells(std::string_view text, CellMove& move) {
  std::size_t i = 0;
  if (!readSquare(text, i, move.sc, move.sr) || !readSquare(text, i, move.dc, move.dr)) {
    return false;
  }
  return i == text.size();
}

std::string cellsToUci(CellMove move) {
  return square(move.sc, move.sr, 1) + square(move.dc, move.dr, 1);
}

std::string describeMove(const game::Grid& grid, CellMove move) {
  int code = grid.at(move.sc, move.sr);
  std::string kind = game::isPiece(code)
                         ? std::string(kKindNames[static_cast<std::size_t>(code % 10 - 1)])
                         : std::string("piece");
  // ICCS counts ranks from 0.
  return kind + " " + square(move.sc, move.sr, 0) + "-" + square(move.dc, move.dr, 0);
}

}  // namespace riverlink::engine
