// Any game record given to riverlink-fen: read, and every game that reads replays to its end
// through legal moves only, and its start comes out as FEN, in either letters, that reads back
// to the same position. Read forgiving a cut last entry, it reads whenever it reads strictly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "record/legal_moves.h"
#include "record/pgn_reader.h"

using namespace riverlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = record::readRecord(text);
  bool cut = false;
  auto forgiving = record::readRecordCutShort(text, cut);
  auto* games = std::get_if<std::vector<record::RecordGame>>(&read);
  if (!games) return 0;
  if (!std::holds_alternative<std::vector<record::RecordGame>>(forgiving) || cut) std::abort();
  for (const auto& game : *games) {
    for (auto letters : {record::PieceLetters::nb, record::PieceLetters::he}) {
      auto again = record::positionFromFen(record::fenOf(game.start, letters));
      auto* back = std::get_if<record::Position>(&again);
      if (!back || !(*back == game.start)) std::abort();
    }
    record::Position position = game.start;
    for (auto move : game.moves) {
      if (!record::isLegal(position, move)) std::abort();
      record::makeMove(position, move);
    }
    for (const auto& comment : game.comments)
      if (comment.afterMoves > game.moves.size()) std::abort();
  }
  return 0;
}
