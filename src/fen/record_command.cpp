// RECORD.pgn: the games of a game record listed with their moves and comments, or the position
// after a move of one of them printed as FEN or written into a save slot.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <system_error>

#include "fen/commands.h"
#include "fen/save_slot.h"
#include "record/game_record.h"
#include "record/grid_position.h"
#include "record/pgn_reader.h"

namespace riverlink::fen {

namespace fs = std::filesystem;

namespace {

// A whole number from 0 to `most`, as typed.
std::optional<std::size_t> countIn(std::string_view text, std::size_t most) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

// Reads the record file game by game, giving each to `take` with its number; the file is
// never held whole, nor more than the game being read.
std::optional<Refusal> readRecordFile(
    std::string_view name, bool& cut,
    const std::function<void(std::size_t, const record::RecordGame&)>& take) {
  fs::path path{std::string(name)};
  std::error_code error;
  if (!fs::exists(path, error)) return Refusal{record::inQuotes(name) + " does not exist"};
  if (!fs::is_regular_file(path, error)) return Refusal{record::inQuotes(name) + " is not a file"};
  auto size = fs::file_size(path, error);
  if (error) return Refusal{"cannot read " + record::inQuotes(name) + ": " + error.message()};
  if (size > record::kMaxRecordSize) {
    return Refusal{record::inQuotes(name) + " has " + std::to_string(size) +
                   " bytes; a game record has at most " + std::to_string(record::kMaxRecordSize)};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refusal{"cannot read " + record::inQuotes(name)};
  // Up to the size found above: a record still being written may grow meanwhile.
  std::size_t left = size;
  bool failed = false;
  record::RecordReader reader(
      [&](char* buffer, std::size_t wanted) -> std::size_t {
        in.read(buffer, static_cast<std::streamsize>(std::min(wanted, left)));
        auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0 && left > 0 && in.bad()) failed = true;
        left -= got;
        return got;
      },
      true);
  for (std::size_t k = 1; const auto* game = reader.next(); ++k) take(k, *game);
  if (failed) return Refusal{"cannot read " + record::inQuotes(name)};
  if (const auto& failure = reader.error()) {
    return Refusal{record::inQuotes(name) + " is no game record that can be replayed: " +
                   (failure->line ? "line " + std::to_string(failure->line) + ": " : "") +
                   failure->message};
  }
  cut = reader.lastEntryCut();
  return std::nullopt;
}

std::string sideToMove(const record::Position& position) {
  return position.toMove == record::Side::red ? "red to move" : "black to move";
}

void listGame(std::size_t number, const record::RecordGame& game, record::PieceLetters letters,
              std::ostream& out) {
  // Put together without the heap: a record may hold millions of empty games. "Game ", ": " and
  // " moves from " around two numbers of at most 20 digits fill 59 bytes; each part is bounded
  // by the room left all the same, so that no part can write past the end.
  std::array<char, 64> head;
  char* at = head.data();
  char* const end = head.data() + head.size();
  auto text = [&](std::string_view t) {
    at = std::copy_n(t.data(), std::min<std::size_t>(t.size(), end - at), at);
  };
  auto count = [&](std::size_t n) { at = std::to_chars(at, end, n).ptr; };
  text("Game ");
  count(number);
  text(": ");
  count(game.moves.size());
  text(game.moves.size() == 1 ? " move from " : " moves from ");
  out.write(head.data(), at - head.data());
  if (game.start == record::startingPosition())
    out << "the starting position\n";
  else
    out << record::fenOf(game.start, letters) << "\n";
  auto comment = game.comments.begin();
  auto commentsAfter = [&](std::size_t moves) {
    for (; comment != game.comments.end() && comment->afterMoves == moves; ++comment)
      out << "          {" << record::escapeComment(comment->text) << "}\n";
  };
  record::Position position = game.start;
  commentsAfter(0);
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    out << "  move " << i + 1 << (i + 1 < 10 ? "  " : " ")
        << (position.toMove == record::Side::red ? "red   " : "black ")
        << record::iccsText(game.moves[i]) << "\n";
    record::makeMove(position, game.moves[i]);
    commentsAfter(i + 1);
  }
  if (game.commentsLeftOut > 0) {
    out << "          (" << game.commentsLeftOut << " more comments, not shown: a game shows "
        << record::kMaxCommentsKept << ")\n";
  }
}

}  // namespace

int recordCommand(const Request& request, std::ostream& out, std::ostream& err) {
  if (request.positional.size() != 1) {
    return refuse(err, "give one game record, such as games/2026-12-21_20-15-00.pgn");
  }
  if (request.move && !request.game) return refuse(err, "--move goes with --game");
  if ((request.slot || request.description || request.dir) && !request.game) {
    return refuse(err, "--write with a game record needs --game (and --move)");
  }
  if (request.slot) {
    if (auto refusal = checkSlot(request)) return refuse(err, refusal->message);
  }
  if ((request.description || request.dir) && !request.slot) {
    return refuse(err, "--description and --dir go with --write (see riverlink-fen --help)");
  }
  auto letters = lettersOf(request).value_or(record::PieceLetters::nb);
  std::string_view name = request.positional[0];
  bool cut = false;
  // The whole record is read before anything is printed: a damaged one prints nothing. The
  // game asked for is kept on the way; a listing reads the file a second time.
  std::optional<std::size_t> k;
  if (request.game) k = countIn(*request.game, std::numeric_limits<std::uint32_t>::max());
  std::size_t games = 0;
  std::optional<record::RecordGame> chosen;
  auto refusal = readRecordFile(name, cut, [&](std::size_t number, const record::RecordGame& game) {
    games = number;
    if (k && number == *k) chosen = game;
  });
  if (refusal) return refuse(err, refusal->message);
  if (cut) {
    err << "riverlink-fen: note: " << record::inQuotes(name)
        << " ends in the middle of an entry, as a record cut off by a crash does; that entry is "
           "left out\n";
  }
  if (!request.game) {
    refusal = readRecordFile(name, cut, [&](std::size_t number, const record::RecordGame& game) {
      if (number <= games) listGame(number, game, letters, out);
    });
    if (refusal) return refuse(err, refusal->message);
    return 0;
  }
  if (!k || !chosen) {
    return refuse(err, "bad game " + record::inQuotes(*request.game) +
                           ": the record has games 1 to " + std::to_string(games));
  }
  const auto& game = *chosen;
  std::size_t moves = game.moves.size();
  if (request.move) {
    auto n = countIn(*request.move, moves);
    if (!n) {
      return refuse(err, "bad move " + record::inQuotes(*request.move) + ": game " + *request.game +
                             " has moves 0 (its start) to " + std::to_string(moves));
    }
    moves = *n;
  }
  record::Position position = game.positionAfter(moves);
  if (!request.slot) {
    out << record::fenOf(position, letters) << "\n";
    return 0;
  }
  game::Grid grid;
  record::placePosition(grid, position);
  std::string description =
      request.description.value_or("Game " + std::to_string(*k) + ", move " +
                                   std::to_string(moves) + ", " + sideToMove(position));
  return writePosition(request, grid, position.toMove == record::Side::black, description, err);
}

}  // namespace riverlink::fen
