// The page in a browser and a desktop Riverlink that waits, brought into a call: the desktop
// waits, the page is loaded from it by the link the rows give, and dials it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "browser_player.h"
#include "line/modem_test_support.h"
#include "main_menu_walk.h"
#include "program_player.h"
#include "screen_checks.h"

namespace riverlink::e2e {

// The desktop waits on its modem's port; `code` becomes the wait's call code.
inline void desktopWaits(ProgramPlayer& desktop, std::string& code) {
  desktop.press("2");
  ASSERT_TRUE(desktop.waitForScreen([](const Capture& c) { return rowShows(c, 20, 12); }))
      << "the port prompt of WAIT";
  desktop.press("1");
  ASSERT_TRUE(desktop.waitForScreen([](const Capture& c) { return rowShows(c, 23, 12); }))
      << "WAIT never said it waits";
  code = desktop.callCode(code);
  ASSERT_EQ(code.size(), 6u) << "WAIT told no new call code";
}

// The page dials the waiting desktop with an empty number; both choose their pieces.
inline void pageDials(ProgramPlayer& desktop, BrowserPlayer& browser) {
  ASSERT_NO_FATAL_FAILURE(toDialNumber(browser));
  browser.press("Enter");
  ASSERT_TRUE(desktop.waitForScreen(isPieceChoice)) << "the desktop shows no piece choice";
  ASSERT_TRUE(browser.waitForScreen(isPieceChoice)) << "the page shows no piece choice";
  ASSERT_TRUE(desktop.pressUntil("1", onGameScreen)) << "no game screen on the desktop";
  ASSERT_TRUE(browser.pressUntil("1", onGameScreen)) << "no game screen in the page";
}

// From both programs' start: the desktop waits, and the page, loaded from it by the link with
// the wait's call code in its fragment (the code left in `code`), calls it.
inline void pageLoadedFromTheDesktopCallsIt(ProgramPlayer& desktop, BrowserPlayer& browser,
                                            const std::string& address, std::string& code) {
  toMainMenu(desktop, "space");
  desktopWaits(desktop, code);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(browser.open(false, address + "#" + code));
  toMainMenu(browser, "Space");
  pageDials(desktop, browser);
}

// A desktop waiting on a port of its own, and the page loaded from it calling it, over IPv4.
struct PageInACall {
  int port = testing::freeTcpPort();
  ProgramPlayer desktop{"the desktop", {"--com1", "modem:" + std::to_string(port)}, 0};
  BrowserPlayer browser{"the page", "127.0.0.1:" + std::to_string(port), true};

  std::string code;  // the wait's

  // Until both show ONLINE.
  void start() {
    pageLoadedFromTheDesktopCallsIt(desktop, browser,
                                    "http://127.0.0.1:" + std::to_string(port) + "/", code);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(desktop.waitForScreen(showsOnline) && browser.waitForScreen(showsOnline));
  }
};

}  // namespace riverlink::e2e
