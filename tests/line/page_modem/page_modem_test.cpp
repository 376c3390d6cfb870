// The parts of the page's modem and host that need no browser: what a dialled number calls,
// the call's address, a wait that cannot take calls, and the browser's key names.
#include <gtest/gtest.h>

#include "hayes/hayes_interpreter.h"
#include "hayes/quiet_network.h"
#include "host/web/finger_aim.h"
#include "host/web/finger_carry.h"
#include "host/web/key_map.h"
#include "line/page_modem/page_address.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using line::page_modem::callUrl;
using line::page_modem::pageNumber;

TEST(PageModemTest, NumbersThatNameThePagesOwnProgram) {
  struct Case {
    const char* number;
    const char* page;
    std::optional<std::string> calls;
    const char* code = "";
  };
  const Case cases[] = {
      // The page's link carried the code of the wait: the call gives it back.
      {"", "192.0.2.7:2400", "192.0.2.7:2400/K7P4QX", "K7P4QX"},
      {"192.0.2.7", "192.0.2.7:2400", "192.0.2.7:2400/K7P4QX", "k7p4qx"},
      {"", "192.0.2.7:2400", "192.0.2.7:2400", "index.html"},  // no code: a plain call
      {"", "192.0.2.7:2400", "192.0.2.7:2400"},
      {"192.0.2.7:2400", "192.0.2.7:2400", "192.0.2.7:2400"},
      {"192.0.2.7", "192.0.2.7:2400", "192.0.2.7:2400"},
      {"friend.example:2400", "192.0.2.7:2400", std::nullopt},  // dialled as it is
      {"192.0.2.7:2401", "192.0.2.7:2400", std::nullopt},
      {"::1", "[::1]:2400", "[::1]:2400"},
      {"", "", std::nullopt},  // a page from a file has no program behind it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line::page_modem::pageNumber(c.number, c.page, c.code), c.calls)
        << c.number << " from " << c.page;
  }
}

// The code seals the call and never goes in its address.
TEST(PageModemTest, CallsGoToTheFixedPath) {
  EXPECT_EQ(line::page_modem::callUrl("192.0.2.7", 2400), "ws://192.0.2.7:2400/call");
  EXPECT_EQ(line::page_modem::callUrl("::1", 80), "ws://[::1]:80/call");
}

TEST(PageModemTest, AWaitThatCannotTakeCallsEndsInNoCarrier) {
  testing::QuietNetwork transport;  // it listens; the test then tells that nobody can call
  hayes::HayesInterpreter modem(transport, {});
  modem.portBytes("ATE0\r", hayes::Millis(0));
  modem.portBytes("ATS0=1\r", hayes::Millis(10));
  EXPECT_EQ(transport.listens, 1);
  modem.transportEvent({hayes::TransportEvent::Kind::listenEnded}, hayes::Millis(20));
  std::string said = modem.takePortOutput();
  EXPECT_NE(said.find("NO CARRIER"), std::string::npos) << said;
  // The wait is over: asking again starts a new one, and only one.
  modem.transportEvent({hayes::TransportEvent::Kind::listenEnded}, hayes::Millis(30));
  EXPECT_EQ(modem.takePortOutput(), "");
  modem.portBytes("ATS0=1\r", hayes::Millis(40));
  EXPECT_EQ(transport.listens, 2);
}

TEST(PageModemTest, BrowserKeyNamesGiveTheKeyboardsTexts) {
  using host::web::keyTextOfBrowserKey;
  struct Case {
    const char* key;
    host::web::KeyModifiers modifiers;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"Enter", {}, "\r"},
      {"Escape", {}, "\x1b"},
      {"Tab", {}, "\t"},
      {"Backspace", {}, "\b"},
      {"F1", {}, std::string{'\0', 59}},
      {"F10", {}, std::string{'\0', 68}},
      {"ArrowUp", {}, std::string{'\0', 72}},
      {"Delete", {}, std::string{'\0', 83}},
      {"a", {}, "a"},
      {"3", {}, "3"},
      {" ", {}, " "},
      {"\xc3\xa9", {}, "\x82"},            // é is 130 in code page 437
      {"\xe2\x82\xac", {}, std::nullopt},  // the euro sign has no byte there
      {"F11", {}, std::nullopt},           // the browser's own
      {"F5", {}, std::nullopt},            // the game has no use for F5 to F8: reload stays
      {"Shift", {}, std::nullopt},
      {"r", {.ctrl = true}, std::nullopt},  // Ctrl+R reloads, as the user expects
      {"Enter", {.alt = true}, std::nullopt},
      {"\xc3", {}, std::nullopt},  // a broken character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyTextOfBrowserKey(c.key, c.modifiers), c.text) << c.key;
  }
}

// A finger's press goes to the nearest pixel of a piece's colours within half a point: beside a
// piece it takes that piece, between two the nearer one, and farther off it stays where it is.
TEST(PageModemTest, AFingerBesideAPieceTakesIt) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  EXPECT_EQ(host::web::aimAtPiece(screen, 100, 100), std::nullopt) << "text mode has no board";
  screen.setScreenMode(device::ScreenMode::colour640x480);
  screen.fillBox(100, 100, 103, 103, 15);  // a piece's stroke
  screen.fillBox(130, 100, 133, 103, 4);   // its neighbour's, one point farther right
  screen.fillBox(200, 200, 210, 210, 2);   // a colour no piece picture shows
  using Aim = std::optional<std::pair<int, int>>;
  const struct {
    const char* name;
    int x, y;
    Aim aim;
  } cases[] = {
      {"on the stroke", 101, 102, Aim{{101, 102}}},
      {"beside it", 90, 101, Aim{{100, 101}}},
      {"at half a point", 103, 123, Aim{{103, 103}}},
      {"nearer the neighbour", 120, 101, Aim{{130, 101}}},
      {"farther than half a point", 70, 70, std::nullopt},
      {"on the board, no piece near", 205, 205, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host::web::aimAtPiece(screen, c.x, c.y), c.aim) << c.name;
}

// A release lands on the nearest board point on each axis, half-way going to the lower one.
TEST(PageModemTest, AReleaseLandsOnTheNearestPoint) {
  using Point = std::pair<int, int>;
  const struct {
    int x, y;
    Point point;
  } cases[] = {
      {45, 45, {45, 45}},     {64, 84, {45, 85}},
      {65, 105, {45, 85}},  // half-way between two lines: the lower
      {66, 106, {85, 125}},   {100, 130, {85, 125}},
      {544, 365, {525, 365}},  // the pointer's far corner: the last tray, the last row
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::web::landingPoint(c.x, c.y), c.point) << c.x << ", " << c.y;
  }
}

// The loupe shows the board around the fingertip with the carried piece's picture, as it was
// when taken, already on the landing point; beyond the screen it is black.
TEST(PageModemTest, TheLoupeShowsTheCarriedPieceOnItsLandingPoint) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  screen.setScreenMode(device::ScreenMode::colour640x480);
  screen.fillBox(65, 105, 104, 144, 15);  // the picture of point (85, 125)
  screen.fillBox(65, 105, 65, 105, 9);    // its top-left pixel
  screen.fillBox(131, 161, 131, 161, 2);  // the board where the loupe will stand
  host::web::CarriedPiece piece(screen, 90, 130);
  screen.fillBox(65, 105, 104, 144, 0);  // the board redrawn meanwhile: the loupe keeps the piece

  auto loupe = piece.loupeAt(screen, 170, 200);
  EXPECT_EQ(loupe.landing, std::make_pair(165, 205));
  EXPECT_EQ(std::make_pair(loupe.left, loupe.top), std::make_pair(130, 160));
  auto at = [&](int column, int row) {
    return loupe.pixels[static_cast<std::size_t>(row * host::web::kLoupeSpan + column)];
  };
  // The landing point's picture spans 145..184 x 185..224: loupe pixels 15..54 x 25..64.
  EXPECT_EQ(at(15, 25), 9) << "the picture's corner";
  EXPECT_EQ(at(54, 64), 15) << "the picture's far corner";
  EXPECT_EQ(at(55, 64), 0) << "beside the picture, the board";
  EXPECT_EQ(at(1, 1), 2) << "the board under the loupe's corner";

  auto edge = piece.loupeAt(screen, 10, 10);
  EXPECT_EQ(edge.pixels[0], 0) << "off the screen";
}

}  // namespace
}  // namespace riverlink
