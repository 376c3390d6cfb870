/*
 * Asks for a slot on the local screen, writes or reads that slot's file, and keeps the peer and
 * the game record in step. With the link open, both dialogs send a notice without its end before
 * they wait for a key; encodeTextEnd closes it once the outcome is known, so other text must not
 * be sent in between. The matching record lines are added only after the choice is made. Loaded
 * cells go into state.grid and, over an open link, to the peer as a position.
 */
#include "saves/save_dialogs.h"

#include "device/link_io.h"
#include "messages/message_line.h"
#include "peer/peer_messages.h"
#include "saves/slot_files.h"

namespace riverlink::saves {

using device::Ending;

namespace {

constexpr messages::EchoArea kDescriptionArea = {232, 395, 639, 479, 28, 31, false};
// loadGame hands the cells of a file straight to encodePosition, so the two counts must agree.
static_assert(saved_game::kCellCount == peer::kPositionCells,
              "a saved game holds one position message's cells");
constexpr int kEscape = 27;
constexpr std::string_view kSavingNotice = " Remote is saving game to disk - Please wait ...";
constexpr std::string_view kLoadingNotice = " Remote is loading a saved game - Please wait ...";
constexpr std::string_view kSavedAs = "   This game is now saved as ";
constexpr std::string_view kLoadCanceled = "LOAD GAME CANCELED";

std::string loadedLine(char slot) {
  return "   The game " + std::string(1, slot) + " is now loaded.";
}

// The lines the peer's message line shows of a dialog here, into the game record as the peer
// keeps them.
void logForThePeer(game::GameState& state, bool linkOpen, std::string_view line) {
  // With the link closed no peer saw the line, so the record gets none either.
  if (linkOpen) game::logMessageLine(state, line, state.thisPc);
}

// Keys stay int until this test passes; only then are they narrowed to the char of a slot.
bool isDigit(int key) {
  return key >= '0' && key <= '9';
}

struct Shape {
  enum Kind { filled, outline, line } kind;
  int x1, y1, x2, y2, colour;
};

// The load box: a black edge, a border of 8, 7 and 15 from the outside in, and seven lines
// splitting the key hint from the list.
constexpr Shape kLoadBox[] = {
    {Shape::filled, 20, 35, 459, 360, 0},  {Shape::outline, 21, 36, 458, 359, 8},
    {Shape::outline, 22, 37, 457, 358, 7}, {Shape::outline, 23, 38, 456, 357, 15},
    {Shape::line, 23, 76, 456, 76, 15},    {Shape::line, 22, 75, 457, 75, 7},
    {Shape::line, 21, 74, 458, 74, 8},     {Shape::line, 20, 73, 459, 73, 0},
    {Shape::line, 21, 72, 458, 72, 8},     {Shape::line, 22, 71, 457, 71, 7},
    {Shape::line, 23, 70, 456, 70, 15},
};

void print(device::Pc& pc, int colour, std::string_view text, Ending ending = Ending::none) {
  pc.screen.setTextColour(colour);
  pc.screen.printText(text, ending);
}

void drawLoadDialog(device::Pc& pc) {
  auto& screen = pc.screen;
  // Table order is paint order: the filled box comes first, or it would cover the edges and lines.
  for (const auto& s : kLoadBox) {
    if (s.kind == Shape::filled) screen.fillBox(s.x1, s.y1, s.x2, s.y2, s.colour);
    if (s.kind == Shape::outline) screen.drawBox(s.x1, s.y1, s.x2, s.y2, s.colour);
    if (s.kind == Shape::line) screen.drawLine(s.x1, s.y1, s.x2, s.y2, s.colour);
  }
  screen.setTextPosition(4, 8);
  print(pc, 7, "PRESS ");
  print(pc, 15, "ESC");
  print(pc, 7, " TO RETURN TO GAME.", Ending::lineEnd);
  screen.setTextPosition(7, 8);
  print(pc, 10, "LOAD WHICH GAME?  ");
  print(pc, 14, "(0-9)  ", Ending::lineEnd);
  screen.setTextPosition(9, 8);
  print(pc, 9, "GAME DESCRIPTIONS:");
  for (char slot = '0'; slot <= '9'; ++slot) {
    // Slot 0 lands on row 11 and slot 9 on row 20, whatever the earlier descriptions did to the
    // cursor.
    screen.setTextPosition(11 + (slot - '0'), 8);
    print(pc, 11, std::string(1, slot));
    print(pc, 10, " - ");
    // The colour is set separately because printSavedDescription chooses none of its own.
    screen.setTextColour(13);
    printSavedDescription(pc, slot);
  }
}

}  // namespace

void saveGame(device::Pc& pc, game::GameState& state, bool linkOpen) {
  if (linkOpen) device::sendBytes(pc, peer::encodeTextWithoutEnd(kSavingNotice));
  pc.screen.fillBox(0, 395, 639, 479, 0);
  pc.screen.setTextColour(9);
  pc.screen.setTextPosition(26, 1);
  pc.screen.printText("", Ending::lineEnd);
  pc.screen.printText("   SAVE GAME AS? ", Ending::none);
  print(pc, 14, "(0-9)  ", Ending::lineEnd);
  // 0 is not the character '0' (48), so the loop waits for at least one key. Escape is ignored
  // like other keys that are not digits: once begun, this dialog has no cancel.
  int slot = 0;
  while (!isDigit(slot)) slot = pc.keyboard.waitKey();
  print(pc, 9, "   DESCRIPTION OF THIS GAME:  ");
  pc.screen.setTextColour(14);
  std::string description;
  messages::editLine(pc, description, kDescriptionArea);
  // The file is written before the peer is told, so if writing throws, no "saved as" line is sent
  // or logged.
  writeSavedGame(pc, static_cast<char>(slot), description, state.grid);
  if (linkOpen) {
    device::sendBytes(pc, peer::encodeTextEnd() +
                              peer::encodeText(std::string(kSavedAs) + static_cast<char>(slot)));
  }
  logForThePeer(state, linkOpen, kSavingNotice);
  logForThePeer(state, linkOpen, std::string(kSavedAs) + static_cast<char>(slot));
}

void loadGame(device::Pc& pc, game::GameState& state, bool linkOpen) {
  pc.pointer.pointerHide();
  if (linkOpen) device::sendBytes(pc, peer::encodeTextWithoutEnd(kLoadingNotice));
  drawLoadDialog(pc);
  // A slot whose file is missing or too short to hold a position is ignored like any other key.
  std::optional<saved_game::Cells> cells;
  int key = 0;
  // Only Escape or a slot that gave its cells ends the loop, so empty cells afterwards mean
  // Escape, and otherwise key still holds the loaded slot's digit.
  while (key != kEscape && !cells) {
    key = pc.keyboard.waitKey();
    if (isDigit(key)) cells = readSavedCells(pc, static_cast<char>(key));
  }
  if (!cells) {
    if (linkOpen) {
      device::sendBytes(pc, peer::encodeTextEnd() + peer::encodeText(kLoadCanceled));
    }
    logForThePeer(state, linkOpen, kLoadingNotice);
    logForThePeer(state, linkOpen, kLoadCanceled);
    // Each way out must show the pointer again, since it was hidden before the box was drawn.
    pc.pointer.pointerShow();
    return;
  }
  // The grid takes the cells before logPosition, which is given only the state. The position and
  // the change are recorded with or without a link, unlike the message lines around them.
  saved_game::storeCellBytes(state.grid, *cells);
  logForThePeer(state, linkOpen, kLoadingNotice);
  game::logPosition(state, game::PositionChange::loaded, state.thisPc);
  game::countChange(state, state.thisPc, pc.host.now());
  if (linkOpen) {
    // The notice's line end, the position, and the line that tells which game it is.
    device::sendBytes(pc, peer::encodeTextEnd() + peer::encodePosition(*cells) +
                              peer::encodeText(loadedLine(static_cast<char>(key))));
  }
  // Logged last, so the record keeps the order of the messages sent: notice, position, loaded
  // line.
  logForThePeer(state, linkOpen, loadedLine(static_cast<char>(key)));
  pc.pointer.pointerShow();
}

}  // namespace riverlink::saves
