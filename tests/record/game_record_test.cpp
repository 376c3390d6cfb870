// The game record: what each change of the board writes, the honest splitting into PGN games,
// every game replayed by fairy-stockfish, and the reader's refusals of damaged records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/game_record.h"
#include "record/grid_position.h"
#include "record/legal_moves.h"
#include "record/pgn_reader.h"
#include "support/fairy_stockfish.h"
#include "support/iccs_cell.h"

namespace riverlink::record {
namespace {

using game::Player;
using game::PositionChange;
using testing::GridCell;
using testing::iccsCell;

// A board as the game changes it, with its record beside it and the board as it stood at the
// end of every PGN game.
struct RecordedBoard {
  // The board and its trays are set up before the record begins, because the first game's header
  // is written from this grid.
  RecordedBoard() {
    game::newPosition(grid);
    game::refillTrays(grid);
    text = record.begin(grid);
  }
  // Every change passes its text through here. A new header means that the previous game ended
  // before this change, so the board kept in before is stored, not the present one. The first
  // game's header comes from the constructor and stores nothing.
  void note(const std::string& added) {
    if (added.find("[Game ") != std::string::npos && record.games() > 1) ends.push_back(before);
    text += added;
    // Taken after the new text is appended, since the offset counts from the start of the whole
    // text and may lie in what was just added. The replacement covers exactly its own length, so
    // nothing behind it moves.
    if (auto rewrite = record.takeRewrite())
      text.replace(rewrite->offset, rewrite->text.size(), rewrite->text);
  }
  // The record is told while the piece still stands on its old cell and a captured one on the
  // target; after movePiece neither could be read from the grid.
  void move(GridCell from, GridCell to) {
    before = grid;
    note(record.pieceMoving(grid, from.column, from.row, to.column, to.row));
    game::movePiece(grid, from.column, from.row, to.column, to.row);
    game::refillTrays(grid);
  }
  // Expects exactly the four-character form: "h2e2" splits into "h2" and "e2". The dashed form is
  // not handled here.
  void move(std::string_view iccs) {
    move(iccsCell(iccs.substr(0, 2)), iccsCell(iccs.substr(2, 2)));
  }
  // Unlike a move, the record is shown the board after the change, so the old one must be saved in
  // before first.
  void set(const game::Grid& position, PositionChange change, Player by) {
    before = grid;
    grid = position;
    note(record.positionSet(grid, change, by));
    game::refillTrays(grid);
  }
  void say(const std::string& line, Player from) { note(record.messageLine(line, from)); }
  // Call it once, as the last step: it closes the record and stores the present board as the end
  // of the last game, which no later header would do. A record that cannot be read fails the test
  // and gives an empty list, so the callers' checks on the number of games stop them before they
  // index it.
  std::vector<RecordGame> finish() {
    text += record.end();
    ends.push_back(grid);
    auto read = readRecord(text);
    if (auto* error = std::get_if<RecordError>(&read))
      ADD_FAILURE() << "line " << error->line << ": " << error->message << "\n" << text;
    return std::get_if<std::vector<RecordGame>>(&read) ? std::get<std::vector<RecordGame>>(read)
                                                       : std::vector<RecordGame>{};
  }

  // The second grid is the board just before the latest change, which is where a game ended by
  // that change stopped.
  game::Grid grid, before;
  // Site and date are fixed, so a test can compare the whole header word for word.
  GameRecord record{{"Riverlink, the caller's PC", "2026.12.21"}};
  std::string text;
  std::vector<game::Grid> ends;  // the board as each game ended
};

std::string firstComment(const RecordGame& game) {
  return game.comments.empty() ? "" : game.comments.front().text;
}

// The first tag of that name counts, and a missing tag reads as an empty string.
std::string tagOf(const RecordGame& game, const std::string& name) {
  for (const auto& [key, value] : game.tags)
    if (key == name) return value;
  return "";
}

TEST(GameRecordTest, LegalMovesThatAlternateAreOneGameFromTheStart) {
  RecordedBoard board;
  for (auto move : {"h2e2", "h9g7", "h0g2", "i9h9", "e2e6"}) board.move(move);  // e6: a capture
  board.say("well played", Player::answerer);
  board.move("g6g5");
  auto games = board.finish();
  ASSERT_EQ(games.size(), 1u) << board.text;
  // The first blank line ends the tags. The spaces after Result and Termination are part of the
  // record: they keep room for a longer value to be written over the tag later.
  EXPECT_EQ(board.text.substr(0, board.text.find("\n\n")),
            "[Game \"Chinese Chess\"]\n[Event \"Riverlink game\"]\n"
            "[Site \"Riverlink, the caller's PC\"]\n[Date \"2026.12.21\"]\n[Round \"1\"]\n"
            "[Red \"Left player\"]\n[Black \"Right player\"]\n[Result \"*\"]      \n"
            "[Termination \"unterminated\"]              \n[Format \"ICCS\"]");
  // The message stands between red's third move and black's answer, so the number is repeated as
  // "3..." when the moves go on.
  EXPECT_NE(board.text.find("1. h2e2 h9g7\n2. h0g2 i9h9\n3. e2e6\n"
                            "{Message from the answerer: well played}\n3... g6g5\n*\n"),
            std::string::npos)
      << board.text;
  EXPECT_EQ(games[0].moves.size(), 6u);
  ASSERT_EQ(games[0].comments.size(), 1u);
  // Comments are placed by single moves, not by pairs: two full pairs and e2e6 make five.
  EXPECT_EQ(games[0].comments[0].afterMoves, 5u);
  // Six moves have been played, so it is red's turn again.
  EXPECT_EQ(games[0].positionAfter(6), positionOfGrid(board.grid, Side::red));
}

// Places pieces by their ICCS points; a black piece is given as sideTwo plus the piece's code.
game::Grid boardOf(std::initializer_list<std::pair<std::string_view, int>> pieces) {
  game::Grid grid;
  for (auto [point, code] : pieces)
    grid.at(iccsCell(point).column, iccsCell(point).row) = static_cast<game::PieceCode>(code);
  return grid;
}

struct EndingCase {
  std::string what;
  game::Grid position;  // loaded, red to move
  std::vector<std::string> moves;
  std::string result, termination;
};

// A game that ends on the board says so in its Result and Termination tags, written over the
// ones its header reserved, and in the result that closes its moves.
TEST(GameRecordTest, AGameThatEndsOnTheBoardHasItsResult) {
  using namespace game::piece;
  // In the checkmate, the chariot on a8 holds rank 8 and b0b9 attacks along rank 9, so e9 has no
  // escape. In the stalemate, a7a8 closes rank 8 and e9 would face red's general on the open e
  // file, yet d9 itself is not attacked. In red's loss, e5e6 is a spare move, needed because red
  // moves first; then h8h0 checks along rank 0 while i1 holds rank 1.
  const EndingCase kEndings[] = {
      {"checkmate",
       boardOf({{"d0", general}, {"a8", chariot}, {"b0", chariot}, {"e9", sideTwo + general}}),
       {"b0b9"},
       "1-0",
       "black is checkmated"},
      {"stalemate",
       boardOf({{"e0", general}, {"a7", chariot}, {"d9", sideTwo + general}}),
       {"a7a8"},
       "1-0",
       "black is stalemated"},
      {"red checkmated",
       boardOf({{"e0", general},
                {"i1", sideTwo + chariot},
                {"h8", sideTwo + chariot},
                {"d9", sideTwo + general},
                {"e5", soldier}}),
       {"e5e6", "h8h0"},
       "0-1",
       "red is checkmated"},
      {"a lost general, from the start of the game",
       boardOf({{"e0", general}, {"a7", chariot}}),
       {},
       "1-0",
       "black has lost its general"},
      {"play goes on",
       boardOf({{"e0", general}, {"a7", chariot}, {"d9", sideTwo + general}}),
       {"a7a6"},
       "*",
       "unterminated"},
  };
  for (const auto& c : kEndings) {
    SCOPED_TRACE(c.what);
    RecordedBoard board;
    // Loading ends the game begun by the constructor, so the ending under test is always game 2
    // and game 1 stays without moves or result.
    board.set(c.position, PositionChange::loaded, Player::onePc);
    for (const auto& move : c.moves) board.move(move);
    auto games = board.finish();
    ASSERT_EQ(games.size(), 2u) << board.text;
    EXPECT_EQ(tagOf(games[1], "Result"), c.result) << board.text;
    EXPECT_EQ(tagOf(games[1], "Termination"), c.termination) << board.text;
    // The result may follow the last move on its line or stand on a line of its own, so both a
    // space and a line end are accepted before it.
    EXPECT_TRUE(board.text.ends_with(" " + c.result + "\n\n") ||
                board.text.ends_with("\n" + c.result + "\n\n"))
        << board.text;
    // The lost general has no moves at all: its result is already settled by the loaded position.
    EXPECT_EQ(games[1].moves.size(), c.moves.size());
    EXPECT_EQ(tagOf(games[0], "Result"), "*");
  }
}

struct BreakCase {
  std::string what;
  std::function<void(RecordedBoard&)> act;
  // The place, counted from 1, of the game whose note is checked. Further games may follow it,
  // since the test makes one more change after the case's own.
  std::size_t games;
  std::string note;  // the first comment of the last game
};

// The generals stand on different files, e and d, so they do not face each other on the empty
// board.
game::Grid emptyBoardWithGenerals() {
  game::Grid grid;
  grid.at(iccsCell("e0").column, iccsCell("e0").row) = game::piece::general;
  grid.at(iccsCell("d9").column, iccsCell("d9").row) = game::piece::sideTwo + game::piece::general;
  return grid;
}

// Every kind of change that is no alternating legal move ends the game, and the next game
// starts from the board as it then stands.
const BreakCase kBreaks[] = {
    {"a move no rule allows", [](RecordedBoard& b) { b.move("h2g3"); }, 2,
     "Red cannon h2g3: not a legal move"},
    {"black moving first", [](RecordedBoard& b) { b.move("h9g7"); }, 2, "Black moves first"},
    {"red moving twice",
     [](RecordedBoard& b) {
       b.move("h2e2");
       b.move("h0g2");
     },
     2, "Red moves twice in a row"},
    {"a piece from the tray",
     [](RecordedBoard& b) {
       // Columns 11 to 13 lie beside the board, so this piece comes from no point and cannot be
       // written as an ICCS move.
       b.move({13, 7}, iccsCell("e4"));
     },
     2, "A red soldier from beside the board to e4"},
    {"a piece taken off",
     [](RecordedBoard& b) {
       b.move(iccsCell("a9"), {11, 3});
     },
     2, "The black chariot on a9 taken off the board"},
    {"a piece dropped on a tray",
     [](RecordedBoard& b) {
       // The target is a tray cell instead of the discard column, but the record treats both as
       // taking the piece off.
       b.move(iccsCell("b0"), {12, 1});
     },
     2, "The red horse on b0 taken off the board"},
    {"F4 here",
     [](RecordedBoard& b) {
       b.move("h2e2");
       // The new position is built on a copy, because set must still find the old board in grid to
       // save it as the end of the game.
       game::Grid start = b.grid;
       game::newPosition(start);
       b.set(start, PositionChange::newGame, Player::caller);
     },
     2, "New game (F4) by the caller"},
    {"a position loaded",
     [](RecordedBoard& b) {
       b.set(emptyBoardWithGenerals(), PositionChange::loaded, Player::answerer);
       b.move("e0e1");
       // With red's general now on e1, this step makes the two generals face each other on the
       // open e file. It is therefore illegal and opens another game after the one checked here.
       b.move("d9e9");
     },
     2, "Position loaded by the answerer"},
    {"a code that is no piece, from a loaded file",
     [](RecordedBoard& b) {
       game::Grid odd = b.grid;
       odd.at(iccsCell("e4").column, iccsCell("e4").row) = 9;
       b.set(odd, PositionChange::loaded, Player::caller);
       // Loading opened game 2 and this move opens game 3. The note gives the bare number because
       // the code has no piece name, and the board is left without red's general.
       b.move("e4e0");  // over red's general
     },
     3, "A piece code 9 moved from e4 to e0"},
    {"a position with no rules to it",
     [](RecordedBoard& b) {
       b.set(game::Grid{}, PositionChange::loaded, Player::onePc);
       b.move({13, 1}, iccsCell("a0"));
       // The load, the placing on a0 and this move each open a game, which makes four. A chariot
       // does move this way, but with no generals on the board no move counts as legal.
       b.move("a0a5");
     },
     4, "Red chariot a0a5: not a legal move"},
};

TEST(GameRecordTest, ChangesThatAreNoAlternatingLegalMoveStartANewGame) {
  // The engine is optional: without it the notes, tags and final boards are still checked, and
  // only the replay is left out.
  auto engine = testing::FairyStockfish::start();
  if (!engine)
    std::cerr << "note: " << testing::FairyStockfish::kProgram
              << " is not installed; the games are not replayed by it\n";
  for (const auto& c : kBreaks) {
    SCOPED_TRACE(c.what);
    RecordedBoard board;
    c.act(board);
    // Where c3 is empty, as after the emptied boards, this writes nothing; elsewhere it may
    // continue the last game or open one more.
    board.move("c3c4");  // whatever the position, one more change
    auto games = board.finish();
    // At least this many, because that extra change can add a game. It must stop the test here,
    // since the next line indexes the list.
    ASSERT_GE(games.size(), c.games) << board.text;
    EXPECT_EQ(firstComment(games[c.games - 1]), c.note) << board.text;
    // One stored board for each game is what lets the loop below use the same index for both
    // lists.
    ASSERT_EQ(games.size(), board.ends.size()) << board.text;
    for (std::size_t k = 0; k < games.size(); ++k) {
      SCOPED_TRACE("game " + std::to_string(k + 1));
      const auto& game = games[k];
      // The position at the end of each game is the board at that moment.
      EXPECT_EQ(game.positionAfter(game.moves.size()).board,
                positionOfGrid(board.ends[k], Side::red).board);
      if (game.start != startingPosition()) {
        // A game that starts from any other position must say so in this tag, or a PGN reader
        // would replay its moves from the usual start.
        EXPECT_EQ(tagOf(game, "SetUp"), "1");
      }
      if (!engine || game.moves.empty()) continue;
      std::string fen = fenOf(game.start);
      std::vector<std::string> played;
      for (Move move : game.moves) {
        // Each move is checked against the engine's list after the moves before it, and only then
        // added, so a failure names the first move where the two disagree.
        EXPECT_TRUE(engine->legalMoves(fen, played).count(iccsText(move)))
            << fen << " moves " << played.size() << ": " << iccsText(move);
        played.push_back(iccsText(move));
      }
    }
  }
}

TEST(GameRecordTest, MessagesAreCommentsAsTheMessageLineShowsThem) {
  RecordedBoard board;
  board.say("", Player::caller);  // an empty line is no message
  // A closing brace would end the PGN comment and a backslash starts an escape, so the record
  // writes both as hex escapes, along with the control byte and the byte above 127. Reading must
  // turn them back.
  board.say("a } b \\ c \x01 \xe9", Player::caller);
  board.say(std::string(50, 'x'), Player::onePc);
  auto games = board.finish();
  ASSERT_EQ(games.size(), 1u);
  // Three lines were said and two comments are found: the empty one left no trace.
  ASSERT_EQ(games[0].comments.size(), 2u) << board.text;
  EXPECT_EQ(games[0].comments[0].text, "Message from the caller: a } b \\ c \x01 \xe9");
  // The text is cut from 50 characters to 40, and a game on one PC names no sender.
  EXPECT_EQ(games[0].comments[1].text, "Message: " + std::string(40, 'x'));
  EXPECT_NE(board.text.find("{Message from the caller: a \\x7D b \\x5C c \\x01 \\xE9}"),
            std::string::npos);
}

TEST(GameRecordTest, ChangesThatLeaveTheBoardAsItWasWriteNothing) {
  RecordedBoard board;
  std::string start = board.text;
  board.move("h2h2");              // dropped where it was picked up
  board.move("e4e5");              // from an empty point
  board.move({13, 2}, {12, 5});    // from one tray to the other
  board.move({0, 0}, {250, 250});  // cells no board has, as a peer might send
  // The whole text is compared, so a rewrite inside the header would be noticed as well as an
  // added line.
  EXPECT_EQ(board.text, start);
}

// The last field is only a fragment that the error message must contain, not its full wording.
struct Damaged {
  std::string what, text, says;
};

// Errors count single moves: in "1. h2e2 h9g7 2. e2e9" the bad one is the third. It is illegal
// because the cannon would have to jump more than one piece on the e file.
const Damaged kDamaged[] = {
    {"empty", "", "no game"},
    {"a tag that does not end", "[Event \"x\n1. h2e2 *", "does not end"},
    {"a tag without quotes", "[Event x]\n*", "no value in quotes"},
    {"a bad FEN", "[FEN \"rnbakabnr/9\"]\n*", "tag FEN: the FEN has 2 ranks"},
    {"an illegal move", "1. h2e2 h9g7 2. e2e9 *", "move 3 of game 1, 'e2e9', is not legal"},
    {"no ICCS", "1. Nf3 *", "'Nf3', is no ICCS move"},
    {"a variation", "1. h2e2 (1. h2d2) *", "variation"},
    {"a comment that does not end", "1. h2e2 {forever", "does not end with }"},
    {"a control byte", "1. h2e2\x1b[2J *", "control byte 27"},
    {"moves from an impossible position", "[FEN \"9/9/9/9/9/9/9/9/9/9 w\"]\n1. a0a1 *",
     "no legal Xiangqi position"},
};

TEST(GameRecordTest, DamagedRecordsAreRefusedSayingWhereAndWhy) {
  for (const auto& d : kDamaged) {
    SCOPED_TRACE(d.what);
    auto read = readRecord(d.text);
    // The reader must refuse the whole record, not return the games before the damage; the test
    // stops here because std::get would throw on the other type.
    ASSERT_TRUE(std::holds_alternative<RecordError>(read));
    EXPECT_NE(std::get<RecordError>(read).message.find(d.says), std::string::npos)
        << std::get<RecordError>(read).message;
  }
  // A record cut off in the middle of a game, as a crash leaves it, reads up to the cut.
  auto cut = readRecord("[Game \"Chinese Chess\"]\n\n1. h2e2 h9g7\n2. h0g2");
  ASSERT_TRUE(std::holds_alternative<std::vector<RecordGame>>(cut));
  // All three moves written before the cut are kept, and the missing result is no error.
  EXPECT_EQ(std::get<std::vector<RecordGame>>(cut)[0].moves.size(), 3u);
  // ICCS as some programs write it.
  auto dashed = readRecord("1. H2-E2 H9-G7 *");
  ASSERT_TRUE(std::holds_alternative<std::vector<RecordGame>>(dashed));
  // Capital letters and the dash between the points are both accepted by the reader.
  EXPECT_EQ(std::get<std::vector<RecordGame>>(dashed)[0].moves.size(), 2u);
}

}  // namespace
}  // namespace riverlink::record
