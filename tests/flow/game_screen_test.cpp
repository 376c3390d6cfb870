// The game screen driven from start-up: key dispatch, redraws, the message line, help, the
// link indicator and what goes to the peer.
#include <gtest/gtest.h>

#include <functional>

#include "game/grid.h"
#include "support/system_run.h"

namespace riverlink {
namespace {

using testing::fKey;
using testing::SystemRun;

const std::string kUp("\0H", 2);

// The tones of the piece-set panel take a few ticks; the game screen is up after them.
void startGame(SystemRun& s, const char* pieceSet = "1") {
  s.script().key("t", 1).key("3", 1).key(pieceSet, 1).wait(5);
}

// WAIT on port 1; the test cable has a carrier, so the game starts at once.
void startLinkedGame(SystemRun& s) {
  s.script().key("t", 1).key("2", 1).key("1", 1).key("1", 3).wait(5);
}

// What a test sees at a moment of the run.
template <typename T>
void observe(SystemRun& s, T& into, std::function<T(SystemRun&)> look, double afterTicks = 1) {
  s.script().then([&s, &into, look](device::Pc&) { into = look(s); }, afterTicks);
}

std::string messageRow(SystemRun& s) {
  return s.textRow(28, 1, 60);
}

std::string currentMessage(std::string text) {
  text = "Current message:  " + text;
  text.resize(60, ' ');
  return text;
}

TEST(GameScreenTest, EscapeAlternatesThePieceSetsFromEitherStart) {
  struct Case {
    const char* chosen;
    int firstEscapeGives;  // marker of side one's chariot after one ESC
  } cases[] = {{"1", testing::kCustomMarker + 1}, {"2", 1}};
  for (const auto& c : cases) {
    SystemRun s;
    startGame(s, c.chosen);
    int afterFirst = 0;
    s.script().key("\x1b", 1);
    observe<int>(s, afterFirst,
                 [](SystemRun& r) { return testing::testPieceAt(r.pc.screen, 25, 25); });
    s.script().key("\x1b", 1);
    EXPECT_FALSE(s.run());
    EXPECT_EQ(afterFirst, c.firstEscapeGives) << c.chosen;
    EXPECT_NE(testing::testPieceAt(s.pc.screen, 25, 25), c.firstEscapeGives) << c.chosen;
  }
}

TEST(GameScreenTest, HelpShowsTheKeysAndOnlyTheBarIsRedrawn) {
  SystemRun s;
  startGame(s);
  s.script().then([](device::Pc& pc) { pc.screen.fillBox(300, 300, 300, 300, 5); }, 1);
  s.script().key(fKey(1), 1);
  std::vector<std::string> help;
  observe<std::vector<std::string>>(s, help, [](SystemRun& r) {
    return std::vector<std::string>{
        r.textRow(26, 1, 24), r.textRow(28, 28, 22), r.textRow(29, 16, 49),
        std::to_string(testing::graphicsTextColour(r.pc.screen, 29, 20))};
  });
  s.script().extendedKey(59, 1);  // another F1 only ends the help
  EXPECT_FALSE(s.run());
  EXPECT_EQ(help,
            (std::vector<std::string>{"   TAB - SEND MESSAGE   ", "F9 - QUIT TO MAIN MENU",
                                      ">   P R E S S   A N Y   T O   C O N T I N U E   <", "14"}));
  EXPECT_EQ(messageRow(s), currentMessage(""));
  EXPECT_EQ(s.pc.screen.readPixel(300, 300), 5);  // the board was not redrawn
}

TEST(GameScreenTest, SaveRedrawsOnlyTheBarButLoadAlwaysRedrawsTheBoard) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    bool boardRedrawn;
  } cases[] = {
      {"save", {fKey(2), "1", "\r"}, false},
      {"cancelled load", {fKey(3), "\x1b"}, true},
  };
  for (const auto& c : cases) {
    SystemRun s;
    startGame(s);
    s.script().then([](device::Pc& pc) { pc.screen.fillBox(300, 300, 300, 300, 5); }, 1);
    for (const auto& key : c.keys) s.script().key(key, 1);
    s.script().wait(2);
    EXPECT_FALSE(s.run());
    EXPECT_EQ(s.pc.screen.readPixel(300, 300) != 5, c.boardRedrawn) << c.name;
  }
}

TEST(GameScreenTest, HelpTellsF9HangsUpWhileLinked) {
  SystemRun s;
  startLinkedGame(s);
  s.script().key(fKey(1), 1);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(s.textRow(28, 28, 22), "F9 - HANG-UP THE PHONE");
}

TEST(GameScreenTest, KeysTypedDuringARedrawAreLost) {
  SystemRun s;
  startGame(s);
  s.script().key(fKey(4), 1).key("\t", 0);  // TAB arrives with F4, before the redraw
  EXPECT_FALSE(s.run());
  auto tones = s.toneFrequencies();
  EXPECT_EQ(std::count(tones.begin(), tones.end(), 14000), 0);
}

TEST(GameScreenTest, EditorRules) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string message;
  } cases[] = {
      {"enter at once", {"\r"}, ""},
      {"escape empties", {"a", "b", "\x1b", "\r"}, ""},
      {"backspace", {"\b", "a", "b", "\b", "c", "\r"}, "ac"},
      {"one character then backspace", {"z", "\b", "\r"}, ""},
      {"control characters and TAB ignored", {"a", "\t", "\x01", "b", "\r"}, "ab"},
      {"an arrow adds H", {"a", kUp, "\r"}, "aH"},
      {"the 41st character is dropped", {std::string(41, 'x'), "\r"}, std::string(40, 'x')},
  };
  for (const auto& c : cases) {
    SystemRun s;
    startGame(s);
    s.script().key("\t", 1);
    for (const auto& key : c.keys) {
      if (key.size() > 2)
        s.script()
            .typeText(key.substr(0, 14), 1)
            .typeText(key.substr(14, 14), 1)
            .typeText(key.substr(28), 1);
      else
        s.script().key(key, 1);
    }
    EXPECT_FALSE(s.run());
    EXPECT_EQ(messageRow(s), currentMessage(c.message)) << c.name;
  }
}

TEST(GameScreenTest, LinkedGameSendsMessagesNewPositionsAndHangsUp) {
  SystemRun s;
  startLinkedGame(s);
  s.script().key("\t", 1).typeText("Hi, \"you\"  ", 1).key("\r", 1);
  s.script().key(fKey(4), 1).key(fKey(10), 1);
  EXPECT_TRUE(s.run());
  EXPECT_EQ(s.sent(),
            "ATS0=1\r"  // WAIT
            "\r"        // game entry
            "Hi, \"you\"  \r"
            "\x05"
            "\x07\r"
            "\r~~~+++~~~ATH0\rATS0=0\r");
  EXPECT_FALSE(s.cable.isOpen(0));
}

TEST(GameScreenTest, AKeyAndAReceivedLineAreHandledInOneTurn) {
  SystemRun s;
  startLinkedGame(s);
  const std::string line = "from the peer, 48 characters long" + std::string(15, '.');
  s.script().then([&](device::Pc&) { s.cable.feed(0, "\r" + line + "\r"); }, 1);
  s.script().key(fKey(4), 0);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(messageRow(s), currentMessage(line.substr(0, 40)));
  auto tones = s.toneFrequencies();
  EXPECT_NE(std::count(tones.begin(), tones.end(), 14000), 0);
}

// Control bytes in a peer's line are kept in the message and shown as their glyphs: line feeds,
// a form feed, tabs and cursor moves neither scroll, clear nor move anything on the game screen.
TEST(GameScreenTest, ControlBytesFromThePeerAreShownAsGlyphs) {
  SystemRun s;
  startLinkedGame(s);
  const std::string line("\n\n\n\n\n\nNO CARRIER\x0c\x0b\x09\x1e\x1f\x1c\x1d\x07!", 23);
  std::vector<int> boardBefore;
  auto board = [](SystemRun& r) {
    std::vector<int> pixels;
    for (int y = 0; y < 395; ++y)
      for (int x = 0; x < 640; ++x) pixels.push_back(r.pc.screen.readPixel(x, y));
    return pixels;
  };
  observe<std::vector<int>>(s, boardBefore, board);
  s.script().then([&](device::Pc&) { s.cable.feed(0, "\r" + line + "\r"); }, 1).wait(2);
  EXPECT_FALSE(s.run());
  EXPECT_TRUE(board(s) == boardBefore) << "the board did not move";
  EXPECT_EQ(messageRow(s), currentMessage(line));
}

// A host hears while a line is typed (a touch screen then offers its text field): at the dial
// prompt and in TAB's editor, and no longer once Enter ended them.
TEST(GameScreenTest, TheHostHearsWhileALineIsTyped) {
  SystemRun s;
  std::vector<bool> seen;
  auto look = [&](device::Pc&) { seen.push_back(s.host.readingLine()); };
  s.script().key("t", 1).then(look, 1);              // the menu waits for a key
  s.script().key("1", 1).key("1", 1).then(look, 1);  // DIAL: the number is asked
  s.script().key("\r", 1).then(look, 1);             // dialled
  s.script().key("3", 1).key("1", 1).wait(5).key("\t", 1).then(look, 2);  // TAB in the game
  s.script().key("\r", 1).then(look, 2);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true, false}));
}

TEST(GameScreenTest, IndicatorShowsTheCarrier) {
  SystemRun s;
  startLinkedGame(s);
  std::string first, second;
  auto indicator = [](SystemRun& r) { return r.textRow(27, 70, 7); };
  observe<std::string>(s, first, indicator);
  s.script().then([&](device::Pc&) { s.cable.setCarrier(0, false); }, 1);
  observe<std::string>(s, second, indicator);
  s.script().then([&](device::Pc&) { s.cable.setCarrier(0, true); }, 1).wait(1);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(first, "ONLINE ");
  EXPECT_EQ(second, "OFFLINE");
  EXPECT_EQ(indicator(s), "ONLINEE");  // the seventh cell stays until the bar is drawn
}

TEST(GameScreenTest, PeerMessagesChangeTheBoard) {
  SystemRun s;
  startLinkedGame(s);
  s.script().then([&](device::Pc&) { s.cable.feed(0, std::string("\xff\x01\x01\x02", 4)); }, 1);
  s.script().then([&](device::Pc&) { s.cable.feed(0, std::string("\x01", 1)); },
                  5);  // the drop, later
  int moved = 0, left = 0;
  observe<int>(s, moved, [](SystemRun& r) { return testing::testPieceAt(r.pc.screen, 65, 25); });
  observe<int>(
      s, left, [](SystemRun& r) { return testing::testPieceAt(r.pc.screen, 25, 25); }, 0);
  s.script().then([&](device::Pc&) { s.cable.feed(0, "\x05"); }, 1).wait(1);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(moved, 1);  // the chariot stands on (2, 1)
  EXPECT_EQ(left, -1);
  EXPECT_EQ(testing::testPieceAt(s.pc.screen, 25, 25), 1);
  EXPECT_EQ(s.sent(), "ATS0=1\r\r");  // nothing is sent back
}

// With the carrier low (a cable without its carrier wire, PLAY chosen while dialling) the bytes
// of a message trickle in at line speed with gaps: they still make one message.
TEST(GameScreenTest, ALowCarrierDoesNotSplitMessagesThatTrickleIn) {
  struct Case {
    const char* name;
    std::string start, rest;
    double gapTicks;
  } cases[] = {
      {"text", "HEL", "LO\r", 3},
      {"move", std::string("\xff\x01\x01", 3), std::string("\x02\x01", 2), 5},
      {"move dropped 1.5 s later", std::string("\xff\x01\x01", 3), std::string("\x02\x01", 2), 27}};
  for (const auto& c : cases) {
    SystemRun s;
    startLinkedGame(s);
    s.script().then(
        [&](device::Pc&) {
          s.cable.setCarrier(0, false);
          s.cable.feed(0, c.start);
        },
        1);
    s.script().then([&](device::Pc&) { s.cable.feed(0, c.rest); }, c.gapTicks).wait(2);
    EXPECT_FALSE(s.run());
    if (c.start[0] == 'H') {
      EXPECT_EQ(messageRow(s), currentMessage("HELLO")) << c.name;
    } else {
      EXPECT_EQ(testing::testPieceAt(s.pc.screen, 65, 25), 1) << c.name;  // chariot on (2, 1)
      auto tones = s.host.toneFrequencies();  // no drop byte became a text
      EXPECT_EQ(std::count(tones.begin(), tones.end(), 14000), 0) << c.name;
    }
  }
}

// A call that drops in the middle of a message frees the game once the line has been quiet for
// two seconds: the TAB typed meanwhile is handled then, not never.
TEST(GameScreenTest, ACallDroppedInTheMiddleOfAMessageFreesTheGame) {
  for (std::string cut :
       {std::string("\xff\x01\x01", 3), std::string("\x06\x01\x02", 3), std::string("half a li")}) {
    SystemRun s;
    startLinkedGame(s);
    double droppedAt = 0;
    s.script().then(
        [&](device::Pc&) {
          s.cable.feed(0, cut);
          s.cable.setCarrier(0, false);
          droppedAt = s.host.tickNow();
        },
        1);
    s.script().key("\t", 1).typeText("ok\r", 1).wait(60);
    EXPECT_FALSE(s.run());
    EXPECT_EQ(messageRow(s), currentMessage("ok")) << cut;
    double tabTone = -1;
    for (const auto& t : s.host.tones()) {
      if (t.hz == 14000 && t.startTick > droppedAt + 1) tabTone = t.startTick;
    }
    EXPECT_GT(tabTone - droppedAt, 2 * 18.2 - 1) << cut;
    EXPECT_LT(tabTone - droppedAt, 3 * 18.2) << cut;
    EXPECT_EQ(testing::testPieceAt(s.pc.screen, 25, 25), 1) << cut;  // the board is intact
  }
}

TEST(GameScreenTest, PeerHangUpLeavesAGameOnOnePc) {
  SystemRun s;
  startLinkedGame(s);
  std::string indicator, told;
  s.script().then([&](device::Pc&) { s.cable.feed(0, "\x07\r\r~~~+++~~~ATH0\r"); }, 1);
  observe<std::string>(s, indicator, [](SystemRun& r) { return r.textRow(27, 70, 7); });
  observe<std::string>(s, told, [](SystemRun& r) { return r.textRow(29, 1, 38); });
  s.script().key(fKey(9), 2);
  EXPECT_FALSE(s.run());
  EXPECT_EQ(indicator, "OFFLINE");  // shown once when the link closed, never left at ONLINE
  EXPECT_EQ(told, "Your friend hung up: the call is over.");  // in words, on the message bar
  EXPECT_EQ(s.sent(),
            "ATS0=1\r\r"
            "\r~~~+++~~~ATH0\rATS0=0\r");  // only the hang-up sequence
  EXPECT_EQ(s.pc.screen.mode(), device::ScreenMode::text80x25);
}

}  // namespace
}  // namespace riverlink
