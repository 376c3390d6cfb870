// FILE: the board of a saved game file printed as FEN, the cells that hold no piece named.
#include <algorithm>
#include <utility>

#include "fen/commands.h"
#include "fen/save_slot.h"

namespace riverlink::fen {

// The FEN line goes to `out` and the list of odd cells to `err`, so redirected output holds the
// FEN alone. Odd cells leave the exit status at 0.
int printFile(std::string_view name, record::PieceLetters letters, std::ostream& out,
              std::ostream& err) {
  auto cells = readSavedGameFile(name);
  // An unreadable file ends here, before anything has been written to `out`.
  if (auto* refusal = std::get_if<Refusal>(&cells)) return refuse(err, refusal->message);
  game::Grid grid;
  saved_game::storeCellBytes(grid, std::get<saved_game::Cells>(cells));
  auto text = record::formatFen(grid, false, letters);
  out << text.fen << "\n";
  if (!text.oddCells.empty()) {
    auto odd = text.oddCells;
    // Pairs compare the column first and then the row, so (1, 9) is listed before (2, 0).
    std::sort(odd.begin(), odd.end(), [](const record::OddCell& a, const record::OddCell& b) {
      return std::pair(a.column, a.row) < std::pair(b.column, b.row);
    });
    err << "riverlink-fen: " << name << ": codes that are no piece, shown as empty, in cells"
        << " (column, row):";
    for (const auto& cell : odd)
      err << " (" << cell.column << ", " << cell.row << ") " << cell.code;
    err << "\n";
  }
  return 0;
}

}  // namespace riverlink::fen
