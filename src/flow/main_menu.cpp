/*
 * Runs one round of the system, from title to the end of a game, and tells the caller whether
 * another should follow. menuPass and resumePass each own a fresh GameState and pass it by
 * reference through the setup and playGame, so nothing in it carries over to the next round. Both
 * meet in playGame: one comes through the menu and the piece choice, the other straight from a
 * kept call. Leaving by EXIT or by quitting the game goes through exitScreen before systemEnded is
 * returned.
 */
#include "flow/main_menu.h"

#include <iostream>

#include <array>
#include <string>
#include <vector>

#include "device/code_page_437.h"
#include "device/link_io.h"
#include "flow/game_screen_loop.h"
#include "flow/game_setup.h"
#include "flow/kept_call.h"
#include "flow/record_keeper.h"
#include "game/game_state.h"
#include "link/modem_control.h"
#include "peer/peer_messages.h"

namespace riverlink::flow {

using device::Ending;
using device::ScreenMode;
using device::toCodePage437;

namespace {

// Each text has to fit the frame it is centred in: 35 columns for the name, 28 for the logo's
// credit and 37 for the menu's.
constexpr std::u32string_view kProductName = U"RIVERLINK";
constexpr std::u32string_view kLogoCredit = U"Play a friend, near or far";
constexpr std::u32string_view kMenuCredit = U"Riverlink - Xiangqi over the modem";

// An odd space left over goes to the right: the 34 characters of kMenuCredit in 37 columns get 1
// space before and 2 after. The text must not be longer than the width, since the unsigned
// subtraction would wrap to a huge count. Centring is done before the change to code page 437,
// while one element is still one column.
std::u32string centred(std::u32string_view text, std::size_t width) {
  std::size_t left = (width - text.size()) / 2;
  std::u32string line(left, U' ');
  line += text;
  line.resize(width, U' ');
  return line;
}

std::array<std::string, 10> logoRows() {
  return {
      toCodePage437(U"     ╔═══════════════════════════════════╗"),
      toCodePage437(U"  ███║                                   ║"),
      toCodePage437(U"  ███║" + centred(kProductName, 35) + U"║"),
      toCodePage437(U"  ███║          ===============          ║"),
      toCodePage437(U"  ███║     C h i n e s e   C h e s s     ║"),
      toCodePage437(U"  ███║                                   ║"),
      toCodePage437(U"  ███╚═════════  Version 1.00  ══════════╝"),
      toCodePage437(U"  █████▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█████"),
      toCodePage437(U"  █████" + centred(kLogoCredit, 28) + U"█████"),
      toCodePage437(U"  █████▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█████"),
  };
}

// The colours stay set afterwards, so a later printText without its own colour goes on in them.
void print(device::Pc& pc, int foreground, int background, std::string_view text, Ending ending) {
  pc.screen.setTextColour(foreground, background);
  pc.screen.printText(text, ending);
}

// Clears rows 1 to 15 only and leaves the text window on rows 20 to 25, where the next prompts are
// printed.
void drawMenu(device::Pc& pc) {
  auto& screen = pc.screen;
  screen.setTextWindow(1, 15);
  screen.clearScreen();
  screen.printText("", Ending::lineEnd);
  print(pc, 10, 0,
        toCodePage437(
            U"                                       ╔═════════════════════════════════════╗"),
        Ending::lineEnd);
  screen.setTextPosition(3, 40);
  print(pc, 10, 0, toCodePage437(U"║" + centred(kMenuCredit, 37) + U"║"), Ending::lineEnd);
  // No line end here: these 13 columns and the 26 spaces that follow put the frame's lower corner
  // in column 40, under its side.
  print(pc, 1, 3, std::string(13, ' '), Ending::none);
  print(pc, 10, 0,
        toCodePage437(U"                          ╚═════════════════════════════════════╝"),
        Ending::lineEnd);
  print(pc, 1, 3, "  MAIN MENU  ", Ending::lineEnd);
  print(pc, 1, 3, std::string(13, ' '), Ending::lineEnd);
  print(pc, 1, 3, "  (1) DIAL   ", Ending::lineEnd);
  print(pc, 1, 3, "  (2) WAIT   ", Ending::none);
  print(pc, 13, 0, "            *   Z E P    C h i n e s e   C h e s s   *", Ending::lineEnd);
  print(pc, 1, 3, "  (3) PLAY   ", Ending::lineEnd);
  print(pc, 1, 3, "  (4) EXIT   ", Ending::lineEnd);
  print(pc, 1, 3, std::string(13, ' '), Ending::lineEnd);

  screen.setTextWindow(16, 19);
  screen.setTextColour(14, 0);
  for (int i = 0; i < 3; ++i) screen.printText("", Ending::lineEnd);
  screen.setTextWindow(20, 25);  // the prompt area keeps what DIAL or WAIT printed there
  screen.setTextColour(12, 0);
}

// An empty string, which readKey gives when no key waits, is no menu key, so the caller's loop
// keeps polling. C is taken although the menu does not list it.
bool isMenuKey(const std::string& key) {
  return key == "1" || key == "2" || key == "3" || key == "4" || key == "C" || key == "c";
}

// Returns true when the game is to start; EXIT ends the system inside.
bool mainMenu(device::Pc& pc, game::GameState& state) {
  bool startGame = false;
  std::vector<std::string> statusShown;  // the built-in modem's rows 24 and 25, if any
  while (!startGame) {
    drawMenu(pc);
    std::string key;
    while (!isMenuKey(key) && !startGame) {
      key = pc.keyboard.readKey();
      if (!key.empty()) pc.keyboard.flushKeyboard();  // only the first of several keys counts
      if (state.linkOpen) {
        // Needs a portDigit that is not empty; menuPass sets it to "1" before the menu runs.
        int port = state.portDigit[0] - '0';
        // A carrier starts the game without a key, so the side that waits need not press anything.
        if (link::carrierPresent(pc, port) == 128) startGame = true;
        if (!startGame) link::drainLink(pc);  // the modem's result texts
        if (!startGame && key.empty()) link::showLineStatus(pc, statusShown);
      }
    }
    // The rows said where to call or why no call came; the game or the next prompt needs none.
    link::clearLineStatus(pc, statusShown);
    pc.screen.setTextPosition(20, 1);
    // DIAL and WAIT do not start the game themselves: the menu is drawn again, and the polling
    // above sees the carrier once the call stands.
    if (key == "1") link::dialPeer(pc, state);
    if (key == "2") link::waitForPeer(pc, state);
    // The link is left as it is, so a game started by PLAY with the port open still has linkOpen
    // set.
    if (key == "3") startGame = true;
    if (key == "4") {
      pc.screen.setScreenMode(ScreenMode::twoColour640x200);
      pc.screen.setScreenMode(ScreenMode::text80x25);
      if (state.linkOpen) link::hangUp(pc);
      return false;
    }
    // Gives up the link and stays in the menu. With linkOpen false the carrier is no longer
    // polled, and with onePc later changes count as this PC's own. The whole screen is cleared
    // because drawMenu would leave old prompts on rows 20 to 25.
    if (key == "C" || key == "c") {
      if (state.linkOpen) link::hangUp(pc);
      state.linkOpen = false;
      state.thisPc = game::Player::onePc;
      pc.screen.setTextWindow(1, 25);
      pc.screen.clearScreen();
      pc.screen.beep();
    }
    if (state.linkOpen) link::drainLink(pc);
  }
  return true;
}

// Prints in whatever colour is set; printChoiceRow ends in the panel's colours, so rows after it
// match.
void printPanelRow(device::Pc& pc, int row, std::string_view text) {
  pc.screen.setTextPosition(row, 8);
  pc.screen.printText(text, Ending::lineEnd);
}

// The bracket and digit take 5 columns, so the text needs 46 to fill the panel's 51.
void printChoiceRow(device::Pc& pc, int row, char digit, std::string_view text) {
  pc.screen.setTextPosition(row, 8);
  print(pc, 1, 2, "   [", Ending::none);
  print(pc, 14, 2, std::string(1, digit), Ending::none);
  print(pc, 1, 2, text, Ending::lineEnd);
}

}  // namespace

void showTitle(device::Pc& pc) {
  auto& screen = pc.screen;
  screen.setScreenMode(ScreenMode::text80x25);
  screen.setTextColour(std::nullopt, 0, 0);
  screen.clearScreen();
  screen.setTextPosition(24, 1);
  pc.speaker.playTone(523, 2);
  // Printed from row 24, each line end on row 25 scrolls: the logo rises from the bottom.
  screen.setTextColour(9, 0);
  // Ten rows make nine scrolls, so the first row ends up on row 15 and the last on row 24.
  for (const auto& row : logoRows()) screen.printText(row, Ending::lineEnd);
  // Keys typed before the logo stood are used up first; only a new one ends the wait below.
  while (!pc.keyboard.readKey().empty()) {
  }
  while (pc.keyboard.readKey().empty()) {
  }
}

int choosePieceSet(device::Pc& pc) {
  pc.screen.setTextWindow();
  pc.screen.setTextColour(1, 2);
  const std::string blank(51, ' ');
  printPanelRow(pc, 10, blank);
  printChoiceRow(pc, 11, '1', "]  Use standard pieces                        ");
  printPanelRow(pc, 12, "       - with Chinese Characters on the pieces     ");
  printPanelRow(pc, 13, blank);
  printChoiceRow(pc, 14, '2', "]  Use custom pieces                          ");
  printPanelRow(pc, 15, "       - with picture representations instead      ");
  printPanelRow(pc, 16, blank);
  printPanelRow(pc, 17, "   YOUR CHOICE:                                    ");
  printPanelRow(pc, 18, blank);
  // Without this a key typed before the panel was drawn could make the choice unseen.
  pc.keyboard.flushKeyboard();
  pc.speaker.playTone(12000, 2);
  int key = 0;
  do {
    key = pc.keyboard.waitKey();
    pc.speaker.playTone(15000, 1);
  } while (key != '1' && key != '2');
  pc.speaker.playTone(10000, 1);
  return key == '1' ? 1 : 2;
}

void exitScreen(device::Pc& pc) {
  pc.screen.clearScreen();
  pc.screen.setTextPosition(24, 1, 1);
  pc.screen.setTextColour(7, 0);
  // A fixed count, not a loop until empty, so a key held down cannot keep the system from ending.
  for (int i = 0; i < 1000; ++i) pc.keyboard.readKey();  // typed keys do not reach the shell
  pc.speaker.playTone(13579, 0);
}

PassOutcome menuPass(device::Pc& pc) {
  pc.screen.setScreenMode(ScreenMode::twoColour640x200);
  pc.screen.setScreenMode(ScreenMode::text80x25);
  pc.files.closeAllFiles();
  pc.speaker.stop();
  game::GameState state;
  state.portDigit = "1";
  pc.screen.setTextPosition(std::nullopt, std::nullopt, 0, 30, 30);
  pc.screen.setTextWindow(1, 25);
  showTitle(pc);
  pc.screen.clearScreen();
  if (!mainMenu(pc, state)) {
    exitScreen(pc);
    return PassOutcome::systemEnded;
  }
  // The game starts with an empty text: a line end alone, which ends whatever came before it.
  if (state.linkOpen) device::sendBytes(pc, peer::encodeText(""));
  // The choice is an argument, so the player makes it before prepareGame begins.
  prepareGame(pc, state, choosePieceSet(pc));
  // The line counts returns over its life, not the game's: a call that came back in an earlier
  // game is no return to bring this one level after.
  if (state.linkOpen && pc.files.link())
    state.tally.returnsLevelled = pc.files.link()->callReturns();
  return playGame(pc, state);
}

std::optional<PassOutcome> resumePass(device::Pc& pc, const KeptCall& call) {
  pc.files.closeAllFiles();
  game::GameState state;
  // On failure the state is dropped and nothing has been played, so the caller can still start the
  // usual way.
  if (!resumeKeptCall(pc, state, call)) return std::nullopt;
  return playGame(pc, state);
}

PassOutcome playGame(device::Pc& pc, game::GameState& state) {
  openGameScreen(pc);
  GameOutcome outcome;
  {
    // The inner block destroys the record, and so unhooks it from the state, before the exit
    // screen or the next pass.
    RecordKeeper record(pc, state, std::cerr);
    outcome = gameScreenLoop(pc, state);
  }
  if (outcome == GameOutcome::quit) {
    exitScreen(pc);
    return PassOutcome::systemEnded;
  }
  return PassOutcome::again;
}

}  // namespace riverlink::flow
