// The page in a real browser calling a desktop Riverlink that waits: a friend without Riverlink
// plays from a browser. The desktop program runs in its window under the virtual X server, the
// page in Debian's chromium, both driven from outside as their users would; after every step
// both pictures of the board must show what the board should hold. A second test plays the page
// on a phone-sized touch screen with its buttons and a finger alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "board_picture.h"
#include "browser_player.h"
#include "colours.h"
#include "line/modem_test_support.h"
#include "line/page_modem/websocket_transport.h"
#include "main_menu_walk.h"
#include "page_call.h"
#include "program_player.h"
#include "program_window.h"
#include "save_walk.h"
#include "screen_checks.h"
#include "support/caught_run.h"
#include "support/short_call_times.h"
#include "two_screens.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using e2e::boardsAgree;
using e2e::BrowserPlayer;
using e2e::Capture;
using e2e::Cells;
using e2e::desktopWaits;
using e2e::isMenu;
using e2e::isPieceChoice;
using e2e::isTitle;
using e2e::onGameScreen;
using e2e::pageDials;
using e2e::PageInACall;
using e2e::pageLoadedFromTheDesktopCallsIt;
using e2e::Point;
using e2e::ProgramPlayer;
using e2e::rowPixels;
using e2e::rowShows;
using e2e::showsOffline;
using e2e::showsOnline;
using e2e::toMainMenu;

// A move on the desktop, then one in the page, each seen on both boards.
void movesCrossBothWays(ProgramPlayer& desktop, BrowserPlayer& browser,
                        const e2e::PieceReader& reader, Cells& board, const std::string& when) {
  const bool forward = board.at(5, 5) == 0;  // the desktop's piece goes there and back,
  ASSERT_TRUE(desktop.drag(desktop.last(), forward ? 4 : 5, 5, forward ? 5 : 4, 5));
  board.move(forward ? 4 : 5, 5, forward ? 5 : 4, 5);
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the desktop's move " + when));
  const bool onward = board.at(6, 3) == 0;  // and the page's
  ASSERT_TRUE(browser.drag(browser.last(), onward ? 7 : 6, 3, onward ? 6 : 7, 3));
  board.move(onward ? 7 : 6, 3, onward ? 6 : 7, 3);
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the page's move " + when));
}

TEST(BrowserCallTest, AFriendPlaysFromTheBrowserAgainstAWaitingDesktop) {
  const int port = testing::freeTcpPort();
  ProgramPlayer desktop("the desktop", {"--com1", "modem:" + std::to_string(port)}, 0);
  // The page comes from the waiting desktop itself, which also takes its call: over IPv6, as a
  // friend opens the link http://[2001:db8::7]:2400/ that the rows give.
  BrowserPlayer browser("the page", "[::1]:" + std::to_string(port), true);

  // 1. The opening pictures and the title on both; the desktop waits, and the page, loaded
  // from it by the link with the wait's call code, calls it.
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  std::string code;
  pageLoadedFromTheDesktopCallsIt(desktop, browser, address, code);
  if (::testing::Test::HasFatalFailure()) return;
  const Cells start = Cells::startingPosition();
  e2e::PieceReader reader(desktop.last());
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, start, "the start of the game"));
  // The status row may be drawn a moment after the board.
  EXPECT_TRUE(desktop.waitForScreen(showsOnline) && browser.waitForScreen(showsOnline))
      << "both are ONLINE";

  // 2. A move on each side, by mouse.
  Cells board = start;
  ASSERT_TRUE(desktop.drag(desktop.last(), 4, 5, 5, 5));
  board.move(4, 5, 5, 5);
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the desktop's move"));
  ASSERT_TRUE(browser.drag(browser.last(), 7, 5, 6, 5));
  board.move(7, 5, 6, 5);
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the page's move"));

  // 3. A message each way: the same message bar on both screens.
  auto typing = [](const Capture& c) { return onGameScreen(c) && rowShows(c, 26, 14); };
  auto echoed = [](const Capture& c, std::size_t typed) {
    return rowShows(c, 26, 14, 30 + static_cast<int>(typed), 30 + static_cast<int>(typed));
  };
  auto sameBar = [&](const std::vector<e2e::Rgb>& before, const std::string& step) {
    for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
      auto a = rowPixels(desktop.screenshot(), 28), b = rowPixels(browser.screenshot(), 28);
      if (a == b && a != before) return true;
    }
    ADD_FAILURE() << "the message bars differ after " << step;
    return false;
  };
  {
    const auto before = rowPixels(desktop.screenshot(), 28);
    desktop.press("Tab");
    ASSERT_TRUE(desktop.waitForScreen(typing)) << "TAB on the desktop shows no prompt";
    ASSERT_TRUE(desktop.type("Hello from the desktop", echoed));
    desktop.press("Return");
    ASSERT_TRUE(sameBar(before, "the desktop's message"));
  }
  {
    const auto before = rowPixels(browser.screenshot(), 28);
    browser.press("Tab");
    ASSERT_TRUE(browser.waitForScreen(typing)) << "TAB in the page shows no prompt";
    ASSERT_TRUE(browser.type("Hello from the browser", echoed));
    browser.press("Enter");
    ASSERT_TRUE(sameBar(before, "the page's message"));
  }
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the messages"));

  // 4. F2 in the page keeps the game in the browser's storage, in slot 3.
  auto stored = [&] {
    auto stats = browser.command("stats");
    auto at = stats ? stats->find("\"stored\":") : std::string::npos;
    return at == std::string::npos ? 0 : std::atoi(stats->c_str() + at + 9);
  };
  const int storedBefore = stored();
  ASSERT_NO_FATAL_FAILURE(e2e::saveGame(browser, "3", "From the browser", "Enter"));
  for (int i = 0; i < 100 && stored() == storedBefore; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_GT(stored(), storedBefore) << "the save never reached the browser's storage";
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the save"));
  const Cells atSave = board;

  // 5. Reloading the page asks first, then comes back by itself: the game as it stood, its call
  // dialled again and taken back by the desktop, and moves cross both ways again.
  ASSERT_TRUE(browser.command("reload"));
  EXPECT_EQ(browser.command("dialogs"), "beforeunload") << "no question before leaving the call";
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the reload"));
  EXPECT_TRUE(desktop.waitForScreen(showsOnline) && browser.waitForScreen(showsOnline))
      << "the call did not come back after the reload";
  movesCrossBothWays(desktop, browser, reader, board, "after the reload");
  if (::testing::Test::HasFatalFailure()) return;

  // 6. F9 on the desktop ends the call for good: the page shows it gone, and dials no more. The
  // desktop waits again, with a new code: the page opened by the new link (an older one, with
  // the code in its path) calls again and loads slot 3 from the storage the first page left.
  desktop.press("F9");
  ASSERT_TRUE(desktop.waitForScreen(isTitle)) << "F9 leads to the title";
  EXPECT_TRUE(browser.waitForScreen(showsOffline)) << "the page never saw the hang-up";
  ASSERT_TRUE(desktop.pressUntil("space", isMenu)) << "the desktop's menu after F9";
  desktopWaits(desktop, code);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(browser.open(false, address + code));
  EXPECT_EQ(browser.command("location"), "/#" + code) << "the code left in the page's path";
  toMainMenu(browser, "Space");
  pageDials(desktop, browser);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, start, "the second call"));
  ASSERT_NO_FATAL_FAILURE(e2e::loadGame(browser, "3"));
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, atSave, "loading slot 3 in the page"));

  // 7. F10 in the page ends it and hangs up; the desktop shows the link gone.
  ASSERT_TRUE(desktop.waitForScreen(showsOnline)) << "the desktop is online before F10";
  browser.press("F10");
  EXPECT_TRUE(desktop.waitForScreen(showsOffline)) << "the desktop shows the hang-up";
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i, std::this_thread::sleep_for(50ms)) {
    auto stats = browser.command("stats");
    ended = stats && stats->find("\"ended\":true") != std::string::npos;
  }
  EXPECT_TRUE(ended) << "F10 ends the program in the page";
  EXPECT_EQ(desktop.endWithF10(), 0) << "F10 ends the desktop";
}

// A phone held upright, then on its side: the whole board shows, the menus are worked with the
// buttons under the canvas, and a finger moves a piece.
TEST(BrowserCallTest, ThePageOnAPhoneWorksWithButtonsAndAFinger) {
  BrowserPlayer phone("the phone", "");
  ASSERT_TRUE(phone.open(true));
  auto buttons = phone.command("buttons");
  ASSERT_TRUE(buttons);
  EXPECT_NE(buttons->find("\"inside\":true"), std::string::npos) << *buttons;
  EXPECT_NE(buttons->find("\"F10\""), std::string::npos) << "the touch buttons show: " << *buttons;

  toMainMenu(phone, "", [&] { phone.command("button Enter"); });
  // The digits show while the menu waits for its key.
  for (int i = 0; i < 50; ++i, std::this_thread::sleep_for(50ms)) {
    buttons = phone.command("buttons");
    if (buttons && buttons->find("\"3\"") != std::string::npos) break;
  }
  ASSERT_NE(buttons->find("\"3\""), std::string::npos) << "no digits at the menu: " << *buttons;
  // WAIT cannot take calls in a browser: the prompt rows say so, and C leads back to the menu.
  ASSERT_TRUE(phone.command("button 2"));
  ASSERT_TRUE(phone.waitForScreen([](const Capture& c) { return rowShows(c, 20, 12); }))
      << "the port prompt of WAIT";
  ASSERT_TRUE(phone.command("button 1"));
  auto rowLit = [](const Capture& c, int row) {
    auto pixels = rowPixels(c, row);
    return std::any_of(pixels.begin(), pixels.end(), [](e2e::Rgb p) { return p != e2e::Rgb{}; });
  };
  EXPECT_TRUE(phone.waitForScreen([&](const Capture& c) {
    return rowShows(c, 23, 12) && rowLit(c, 24) && rowLit(c, 25);
  })) << "WAIT in the page does not say why no call can come";
  ASSERT_TRUE(phone.command("button c"));
  ASSERT_TRUE(phone.waitForScreen(isMenu)) << "C does not lead back to the menu";
  ASSERT_TRUE(phone.command("button 3"));
  ASSERT_TRUE(phone.waitForScreen(isPieceChoice)) << "PLAY shows no piece choice";
  for (auto end = std::chrono::steady_clock::now() + 15s;
       std::chrono::steady_clock::now() < end && !onGameScreen(phone.last());) {
    phone.command("button 1");
    phone.waitForScreen(onGameScreen, 700ms);
  }
  ASSERT_TRUE(onGameScreen(phone.last())) << "no game screen on the phone";
  e2e::PieceReader reader(phone.last());
  Cells board = Cells::startingPosition();
  ASSERT_EQ(reader.read(phone.last()), board);
  // While the finger carries a piece, a loupe away from the fingertip shows the piece as it was
  // taken, framed on the point it will land on, and the board rings that point too; on the
  // finger's lift both go, and the piece stands where the frame was.
  auto moveShowingTheCarry = [&](int fromColumn, int fromRow, int toColumn, int toRow,
                                 const std::string& how) {
    SCOPED_TRACE(how);
    const Capture before = phone.last();
    std::optional<BrowserPlayer::CarryAid> aid;
    auto inspect = [&] {
      for (int i = 0; i < 100 && !(aid = phone.carryAid()); ++i) std::this_thread::sleep_for(20ms);
      ASSERT_TRUE(aid) << "nothing shows what the finger carries";
      EXPECT_EQ(aid->landing.x, 40 * toColumn + 5);
      EXPECT_EQ(aid->landing.y, 40 * toRow + 5);
      EXPECT_GE(aid->clearance, 40) << "the loupe is under the finger";
      const Capture loupe = phone.loupe();
      ASSERT_EQ(loupe.width, 80);
      // The landing frame's top-left corner; the picture inside it must be the one taken.
      auto framed = [](e2e::Rgb p) { return p.r > 200 && p.g > 170 && p.g < 240 && p.b < 80; };
      std::optional<Point> corner;
      for (int y = 0; y < loupe.height && !corner; ++y) {
        for (int x = 0; x < loupe.width && !corner; ++x) {
          if (framed(loupe.at(x, y))) corner = Point{x, y};
        }
      }
      ASSERT_TRUE(corner) << "no landing frame in the loupe";
      ASSERT_LE(corner->x + 41, loupe.width);
      ASSERT_LE(corner->y + 41, loupe.height);
      int differ = 0;
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
          differ += loupe.at(corner->x + 1 + x, corner->y + 1 + y) !=
                    before.at(40 * fromColumn - 15 + x, 40 * fromRow - 15 + y);
        }
      }
      EXPECT_EQ(differ, 0) << "pixels of the loupe's piece unlike the piece taken";
    };
    ASSERT_TRUE(phone.drag(before, fromColumn, fromRow, toColumn, toRow, true, false, inspect));
    ASSERT_TRUE(aid);
    EXPECT_FALSE(phone.carryAid()) << "the loupe stays after the lift";
    board.move(fromColumn, fromRow, toColumn, toRow);
    EXPECT_TRUE(phone.waitForScreen([&](const Capture& c) { return reader.read(c) == board; }))
        << "the finger's move" << e2e::describe(reader.read(phone.last()));
  };
  moveShowingTheCarry(3, 2, 5, 2, "upright: the loupe above the finger");
  buttons = phone.command("landscape");
  ASSERT_TRUE(buttons);
  EXPECT_NE(buttons->find("\"inside\":true"), std::string::npos) << "on its side: " << *buttons;
  ASSERT_TRUE(phone.waitForScreen(onGameScreen));
  moveShowingTheCarry(4, 5, 5, 5, "on its side: the loupe beside the finger");
  // A finger pressed beside a piece, off its strokes, takes it all the same.
  ASSERT_TRUE(phone.drag(phone.last(), 5, 5, 6, 5, true, true));
  board.move(5, 5, 6, 5);
  EXPECT_TRUE(phone.waitForScreen([&](const Capture& c) { return reader.read(c) == board; }))
      << "the move from beside the piece" << e2e::describe(reader.read(phone.last()));
}

// The network between the page and the desktop dies in the middle of a game (the test's own
// namespace drops every packet of the call): each side's heartbeat finds the silence, and both
// show OFFLINE within twice the silence limit (half a minute for a user; here the tests' short
// call times).
TEST(BrowserCallTest, ADeadNetworkShowsOfflineOnBothSides) {
  testing::ProgramsOnShortCallTimes shortTimes;  // the browser driver hands them to the page
  PageInACall call;
  call.start();
  if (::testing::Test::HasFatalFailure()) return;
  auto& [port, desktop, browser, code] = call;

  const std::string table = "riverlink_drop_" + std::to_string(::getpid());
  const std::string p = std::to_string(port);
  for (const std::string& rule :
       {"add table inet " + table,
        "add chain inet " + table + " out { type filter hook output priority 0 ; }",
        "add rule inet " + table + " out tcp dport " + p + " drop",
        "add rule inet " + table + " out tcp sport " + p + " drop"}) {
    auto nft = testing::runCaught({"nft", rule});
    ASSERT_EQ(nft.status, 0) << "nft " << rule << ": " << nft.err;
  }
  const auto dropped = std::chrono::steady_clock::now();
  constexpr auto kNoticedWithin = 2 * testing::kShortCallTimes.beatSilence;
  EXPECT_TRUE(browser.waitForScreen(showsOffline, kNoticedWithin)) << "the page still shows ONLINE";
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      kNoticedWithin - (std::chrono::steady_clock::now() - dropped));
  EXPECT_TRUE(desktop.waitForScreen(showsOffline, std::max(left, 1ms)))
      << "the desktop still shows ONLINE";
  std::cout << "OFFLINE on both sides "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                dropped)
                   .count()
            << " s after the network died\n";
  testing::runCaught({"nft", "delete table inet " + table});
  EXPECT_EQ(desktop.endWithF10(), 0);
}

// A phone that locks its screen freezes the page: its timers and sockets stop. The desktop's
// heartbeat finds the page silent, and the desktop plays on alone meanwhile. Twice the silence
// limit later (a minute, say, for a user) the page thaws, finds its call dead and dials it again
// by itself: its board comes back as the desktop's, both show ONLINE and moves cross both ways.
// F9 in the page then ends the call for good: the desktop sees it end, and the page dials no
// more. Both sides run with the tests' short call times.
TEST(BrowserRejoinTest, AFrozenPageThawsBackIntoTheGame) {
  testing::ProgramsOnShortCallTimes shortTimes;  // the browser driver hands them to the page
  PageInACall call;
  call.start();
  if (::testing::Test::HasFatalFailure()) return;
  auto& [port, desktop, browser, code] = call;
  e2e::PieceReader reader(desktop.last());
  Cells board = Cells::startingPosition();
  ASSERT_TRUE(browser.drag(browser.last(), 7, 5, 6, 5));
  board.move(7, 5, 6, 5);
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the page's move"));

  ASSERT_TRUE(browser.command("freeze"));
  const auto frozen = std::chrono::steady_clock::now();
  EXPECT_TRUE(desktop.waitForScreen(showsOffline, 40s)) << "the desktop never missed the page";
  ASSERT_TRUE(desktop.drag(desktop.last(), 4, 5, 5, 5));
  board.move(4, 5, 5, 5);
  ASSERT_TRUE(desktop.waitForScreen([&](const Capture& c) { return reader.read(c) == board; }))
      << "the desktop's move while the page is frozen";
  // Locked long enough that each side has given the other up.
  std::this_thread::sleep_until(frozen + 2 * testing::kShortCallTimes.beatSilence);
  ASSERT_TRUE(browser.command("thaw"));
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the thaw"));
  EXPECT_TRUE(desktop.waitForScreen(showsOnline, 30s) && browser.waitForScreen(showsOnline, 30s))
      << "the call did not come back after the thaw";
  movesCrossBothWays(desktop, browser, reader, board, "after the thaw");
  if (::testing::Test::HasFatalFailure()) return;

  auto dials = [&] {
    auto stats = browser.command("stats");
    auto at = stats ? stats->find("\"dials\":") : std::string::npos;
    return at == std::string::npos ? -1 : std::atoi(stats->c_str() + at + 8);
  };
  browser.press("F9");
  EXPECT_TRUE(desktop.waitForScreen(showsOffline)) << "the desktop never saw the page hang up";
  EXPECT_TRUE(desktop.waitForScreen([](const Capture& c) {
    return e2e::textAt(c, 29, 1, 38) == "Your friend hung up: the call is over.";
  })) << "the desktop never said that the friend hung up";
  ASSERT_TRUE(browser.waitForScreen(isTitle)) << "F9 in the page leads to the title";
  const int dialled = dials();
  // A redial would come after the page's first pause (its own, a user's, whatever the test's).
  std::this_thread::sleep_for(line::page_modem::WebSocketTransport::kFirstRedialPause +
                              testing::kQuietSpell);
  EXPECT_EQ(dials(), dialled) << "the page dialled again after F9";
  EXPECT_FALSE(showsOnline(desktop.screenshot())) << "the call came back after F9";
  EXPECT_EQ(desktop.endWithF10(), 0);
}

// A dial that gets no call says why on the prompt rows, in the words of the desktop's DIAL:
// nothing listens on the port: refused; a desktop waits there for another code: wrong call code.
TEST(BrowserCallTest, ADialThatFailsSaysWhy) {
  BrowserPlayer browser("the page", "");
  ASSERT_TRUE(browser.open(false));
  toMainMenu(browser, "Space");
  auto dial = [&](const std::string& number, const std::string& said) {
    ASSERT_NO_FATAL_FAILURE(e2e::toDialNumber(browser));
    ASSERT_TRUE(browser.type(number, [&](const Capture& c, std::size_t done) {
      return e2e::textAt(c, 21, 25, done) == number.substr(0, done);
    }));
    browser.press("Enter");
    EXPECT_TRUE(browser.waitForScreen(
        [&](const Capture& c) { return e2e::textAt(c, 24, 1, said.size()) == said; }, 20s))
        << "row 24 reads '" << e2e::textAt(browser.last(), 24, 1, 80) << "'";
    browser.press("c");
    ASSERT_TRUE(browser.waitForScreen(isMenu));
  };
  const std::string nobody = "127.0.0.1:" + std::to_string(testing::freeTcpPort());
  dial(nobody, "The call to " + nobody + " did not come: refused");

  // A desktop that waits for another code than the one dialled: the sealed exchange tells the
  // page so, the code itself never sent.
  const int port = testing::freeTcpPort();
  ProgramPlayer desktop("the desktop", {"--com1", "modem:" + std::to_string(port)}, 0);
  toMainMenu(desktop, "space");
  std::string code;
  ASSERT_NO_FATAL_FAILURE(desktopWaits(desktop, code));
  std::string other = code;
  std::rotate(other.begin(), other.begin() + 1, other.end());
  if (other == code) other = code == "K7P4QX" ? "QXK7P4" : "K7P4QX";
  const std::string waiting = "127.0.0.1:" + std::to_string(port);
  dial(waiting + "/" + other, "The call to " + waiting + " did not come: wrong call code");
}

// A phone types with its own keyboard into the page's text field, which shows while the game
// reads a line: a host:port at the dial prompt, a slip taken back with Backspace, and a message.
// The way there is by taps alone.
TEST(BrowserCallTest, APhoneTypesANumberAndAMessageWithItsOwnKeyboard) {
  BrowserPlayer phone("the phone", "");
  ASSERT_TRUE(phone.open(true));
  // A tap on the screen is the key that the opening pictures and the title wait for.
  toMainMenu(phone, "", [&] {
    phone.command("touch start 320 240");
    phone.command("touch end 320 240");
  });
  ASSERT_TRUE(phone.command("button 1"));
  ASSERT_TRUE(phone.waitForScreen([](const Capture& c) { return rowShows(c, 20, 12); }));
  ASSERT_TRUE(phone.command("button 1"));
  ASSERT_TRUE(phone.waitForScreen([](const Capture& c) { return rowShows(c, 21, 12); }));
  const std::string number = "127.0.0.1:" + std::to_string(testing::freeTcpPort());
  ASSERT_TRUE(phone.command("field " + number + "7 <Backspace>"));
  EXPECT_TRUE(phone.waitForScreen([&](const Capture& c) {
    return e2e::textAt(c, 21, 25, number.size() + 1) == number + " ";
  })) << "the prompt shows '"
      << e2e::textAt(phone.last(), 21, 25, 20) << "'";
  ASSERT_TRUE(phone.command("field <Enter>"));
  const std::string refused = "The call to " + number + " did not come: refused";
  EXPECT_TRUE(phone.waitForScreen(
      [&](const Capture& c) { return e2e::textAt(c, 24, 1, refused.size()) == refused; }, 20s))
      << "row 24 reads '" << e2e::textAt(phone.last(), 24, 1, 80) << "'";

  ASSERT_TRUE(phone.command("button c"));
  ASSERT_TRUE(phone.waitForScreen(isMenu));
  ASSERT_TRUE(phone.command("button 3"));
  ASSERT_TRUE(phone.waitForScreen(isPieceChoice));
  for (auto end = std::chrono::steady_clock::now() + 15s;
       std::chrono::steady_clock::now() < end && !onGameScreen(phone.last());) {
    phone.command("button 1");
    phone.waitForScreen(onGameScreen, 700ms);
  }
  ASSERT_TRUE(onGameScreen(phone.last()));
  ASSERT_TRUE(phone.command("button Tab"));
  ASSERT_TRUE(phone.waitForScreen([](const Capture& c) { return rowShows(c, 26, 14); }))
      << "TAB shows no prompt";
  ASSERT_TRUE(phone.command("field Hello_from_a_phone <Enter>"));
  const std::string bar = "Current message:  Hello from a phone";
  EXPECT_TRUE(phone.waitForScreen([&](const Capture& c) {
    return e2e::textAt(c, 28, 1, bar.size()) == bar;
  })) << "the bar reads '"
      << e2e::textAt(phone.last(), 28, 1, 60) << "'";
}

}  // namespace
}  // namespace riverlink
