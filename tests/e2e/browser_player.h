// One player at the page in a real browser: Debian's chromium, driven by the puppeteer-core
// script tests/web/browser_driver.js, which also serves the page. The test speaks to the script
// one command a line; every wait polls what the player would see, as ProgramPlayer does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "board_picture.h"
#include "support/headless_pc.h"
#include "x_screen.h"

namespace riverlink::e2e {

class BrowserPlayer {
 public:
  // Starts the script with its page folder; `relay`, host:port, is where the page's calls go.
  // With `fromDesktop` the page is loaded from the waiting program at `relay` itself.
  BrowserPlayer(std::string name, const std::string& relay, bool fromDesktop = false);
  ~BrowserPlayer();  // the browser is closed, or killed with the script
  BrowserPlayer(const BrowserPlayer&) = delete;
  BrowserPlayer& operator=(const BrowserPlayer&) = delete;

  const std::string& name() const { return name_; }
  // The address the page is served at.
  const std::string& url() const { return url_; }

  // A command's answer after "ok", or nothing (a failure recorded) on an error or no answer.
  // "open", or "open phone" for a phone-sized touch screen.
  // The page, from the stand-in server or from `url` (a waiting desktop's link).
  bool open(bool phone, const std::string& url = {});
  std::optional<std::string> command(const std::string& line,
                                     std::chrono::milliseconds limit = std::chrono::seconds(30));

  // The program's F12 picture (no pointer), and the canvas as the page shows it (pointer drawn).
  Capture screenshot();
  Capture view();
  bool waitForScreen(const std::function<bool(const Capture&)>& seen,
                     std::chrono::milliseconds limit = std::chrono::seconds(15));
  const Capture& last() const { return last_; }
  void press(const std::string& key);  // a key name as the browser has it: F2, Enter, 1
  bool pressUntil(const std::string& key, const std::function<bool(const Capture&)>& seen,
                  std::chrono::milliseconds limit = std::chrono::seconds(15),
                  std::chrono::milliseconds settle = std::chrono::milliseconds(700));
  bool type(const std::string& text,
            const std::function<bool(const Capture&, std::size_t)>& echoed);
  // A piece moved by mouse or by finger from one cell to another, each step seen; `beside`
  // presses the finger beside the piece instead of on it.
  // `whileCarried` runs with the piece carried at its destination, before the drop.
  bool drag(const Capture& board, int fromColumn, int fromRow, int toColumn, int toRow,
            bool byTouch = false, bool beside = false,
            const std::function<void()>& whileCarried = {});

  // What the page shows beside a finger that carries a piece: the centre of the ring on the
  // landing point (a screen pixel) and how far the loupe keeps from the fingertip (CSS pixels).
  struct CarryAid {
    Point landing;
    int clearance = 0;
  };
  std::optional<CarryAid> carryAid();  // nothing while none shows
  Capture loupe();                     // the loupe's picture, a pixel a screen pixel

 private:
  // The PNG the driver's command `word` writes to a file it is given.
  Capture picture(const std::string& word);
  bool pointerAt(bool ring, int x, int y, const std::string& what);

  std::string name_;
  testing::TempFolder folder_;
  pid_t pid_ = -1;
  int toDriver_ = -1, fromDriver_ = -1;
  std::string pending_;
  std::string url_;
  Capture last_;
  int shots_ = 0;
  bool small_ = false;  // the canvas is smaller than the screen it shows (a phone)
};

}  // namespace riverlink::e2e
