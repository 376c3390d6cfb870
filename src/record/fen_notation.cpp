/*
 * Turns FEN text into a grid and a grid into FEN text. Reading cuts the text into fields at
 * whitespace and the first field into ranks at '/', then fills the grid rank by rank, stopping at
 * the first error with a message that quotes the faulty part. Writing walks the same ranks in the
 * same order and gathers runs of empty points into digits. Both directions take their cells from
 * columnOfWrittenRank and rowOfFile, so they agree on where each point lies.
 */
#include "record/fen_notation.h"

#include <array>
#include <cctype>
#include <optional>

#include "record/xiangqi_position.h"

namespace riverlink::record {

std::string inQuotes(std::string_view text) {
  return "'" + std::string(text) + "'";
}

namespace {

// Piece letters in code order: chariot, horse, elephant, advisor, general, cannon, soldier.
constexpr std::string_view kLetters = "rnbakcp";

// The k-th rank written (0 the first, side two's back rank) is rank 9 - k.
constexpr int columnOfWrittenRank(int k) {
  return columnOfRank(kRanks - 1 - k);
}

// The code is the letter's place in kLetters plus one, so 'C' at index 5 gives 6, and 'c' gives 6
// plus sideTwo. The other spellings h and e are folded into n and b before the search.
std::optional<game::PieceCode> codeOfLetter(char letter) {
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  if (lower == 'h') lower = 'n';
  if (lower == 'e') lower = 'b';
  auto kind = kLetters.find(lower);
  if (kind == std::string_view::npos) return std::nullopt;
  auto code = static_cast<game::PieceCode>(kind + 1);
  bool red = std::isupper(static_cast<unsigned char>(letter)) != 0;
  return red ? code : static_cast<game::PieceCode>(code + game::piece::sideTwo);
}

// Takes only codes that isPiece accepts: an empty cell's 0 would index before the first letter.
char letterOfCode(int code, PieceLetters letters) {
  char letter = kLetters[static_cast<std::size_t>(code % game::piece::sideTwo - 1)];
  if (letters == PieceLetters::he && letter == 'n') letter = 'h';
  if (letters == PieceLetters::he && letter == 'b') letter = 'e';
  return code < game::piece::sideTwo
             ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))
             : letter;
}

// Empty parts are kept, so "a//b" gives three and an empty text gives one. The loop runs one step
// past the last character to close the final part. The parts are views into `text` and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, auto isSeparator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  for (auto part : split(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
    if (!part.empty()) found.push_back(part);
  return found;
}

std::optional<FenError> readRank(std::string_view rank, int k, game::Grid& grid) {
  std::string where = "rank " + std::to_string(k + 1) + " " + inQuotes(rank);
  int file = 0;
  for (char c : rank) {
    if (c >= '1' && c <= '9') {
      file += c - '0';
    } else if (auto code = codeOfLetter(c)) {
      // A piece beyond the ninth file is counted but not stored, which keeps the write inside the
      // rank.
      if (file < kFiles) grid.at(columnOfWrittenRank(k), rowOfFile(file)) = *code;
      ++file;
    } else {
      return FenError{
          "unknown letter " + inQuotes(std::string_view(&c, 1)) + " in " + where +
          ": pieces are k a b (or e) n (or h) r c p (red in capitals), empty points 1 to 9"};
    }
    // "55" stops here with 10 and is reported as more than 9; stopping early also keeps the count
    // small however long the rank is.
    if (file > kFiles) break;
  }
  if (file != kFiles) {
    return FenError{where + " has " + (file > kFiles ? "more than 9" : std::to_string(file)) +
                    " files; a Xiangqi rank has 9"};
  }
  return std::nullopt;
}

}  // namespace

std::variant<FenPosition, FenError> parseFen(std::string_view text) {
  auto fields = words(text);
  if (fields.empty()) return FenError{"the FEN is empty"};
  if (fields.size() > 6) {
    return FenError{"the FEN has " + std::to_string(fields.size()) +
                    " fields; it has at most 6: board, side to move, '-', '-', two counters"};
  }
  // The grid starts empty, so digits in a rank need only move the file on. Without a second field
  // red is to move, and fields after the second are counted but not read.
  FenPosition position;
  if (fields.size() > 1) {
    std::string_view side = fields[1];
    if (side != "w" && side != "r" && side != "b") {
      return FenError{"the side to move " + inQuotes(side) + " is neither w (red) nor b (black)"};
    }
    position.blackToMove = side == "b";
  }
  // A trailing '/' adds an empty eleventh part, which the count below rejects.
  auto ranks = split(fields[0], [](char c) { return c == '/'; });
  if (ranks.size() != kRanks) {
    return FenError{"the FEN has " + std::to_string(ranks.size()) +
                    " ranks; a Xiangqi board has 10, split by '/'"};
  }
  for (int k = 0; k < kRanks; ++k) {
    if (auto error = readRank(ranks[static_cast<std::size_t>(k)], k, position.grid)) return *error;
  }
  return position;
}

FenText formatFen(const game::Grid& grid, bool blackToMove, PieceLetters letters) {
  FenText text;
  for (int k = 0; k < kRanks; ++k) {
    if (k > 0) text.fen += '/';
    int empties = 0;
    int column = columnOfWrittenRank(k);
    for (int file = 0; file < kFiles; ++file) {
      int row = rowOfFile(file);
      int code = grid.at(column, row);
      if (!game::isPiece(code)) {
        // An odd code counts as an empty point in the text and is reported beside it, so the rank
        // still adds up to 9.
        if (code != game::piece::empty) text.oddCells.push_back({column, row, code});
        ++empties;
        continue;
      }
      // A general alone in the middle of its rank gives "4k4": the first 4 is written here, the
      // last after the loop. A run is at most 9, so one digit is enough.
      if (empties > 0) text.fen += static_cast<char>('0' + empties);
      empties = 0;
      text.fen += letterOfCode(code, letters);
    }
    if (empties > 0) text.fen += static_cast<char>('0' + empties);
  }
  text.fen += blackToMove ? " b - - 0 1" : " w - - 0 1";
  return text;
}

}  // namespace riverlink::record
