// The board's cells as the engine names them, and the position as FEN.
#include <array>

#include "engine/xiangqi_rules.h"
#include "fen/fen_notation.h"

namespace riverlink::engine {

namespace {

// UCI rank n (1 red's back rank, 10 black's) is column n; file a to i is row 1 to 9.
bool readSquare(std::string_view text, std::size_t& i, int& column, int& row) {
  if (i >= text.size() || text[i] < 'a' || text[i] > 'i') return false;
  row = text[i++] - 'a' + 1;
  if (i >= text.size() || text[i] < '1' || text[i] > '9') return false;
  column = text[i++] - '0';
  if (column == 1 && i < text.size() && text[i] == '0') {
    column = 10;
    ++i;
  }
  return true;
}

std::string square(int column, int row, int rankBase) {
  std::string text(1, static_cast<char>('a' + row - 1));
  return text + std::to_string(column - 1 + rankBase);
}

constexpr std::array<std::string_view, 7> kKindNames = {"chariot", "horse",  "elephant", "advisor",
                                                        "general", "cannon", "soldier"};

}  // namespace

std::string positionFen(const game::Grid& grid, Side toMove) {
  std::string fen = fen::formatFen(grid).fen;
  // formatFen writes red to move; the board and the counters stay as they are.
  auto side = fen.find(" w ");
  if (toMove == Side::black && side != std::string::npos) fen[side + 1] = 'b';
  return fen;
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
