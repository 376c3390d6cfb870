// One player at one riverlink process: its own folder, its window placed where the test wants it
// on the shared X screen, and the hands that play it (keys, mouse, F12 pictures), all from
// outside the program through the X server. Every wait polls what the player would see.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board_picture.h"
#include "child_process.h"
#include "support/headless_pc.h"
#include "x_screen.h"

namespace riverlink::e2e {

using ScreenTest = std::function<bool(const Capture&)>;

class ProgramPlayer {
 public:
  // Starts the program with its own folder and these further arguments; its window is put with
  // its top-left corner at (windowX, 0), so two players' windows do not overlap.
  ProgramPlayer(std::string name, const std::vector<std::string>& arguments, int windowX);
  ~ProgramPlayer();  // after a failure, shows what the program printed
  ProgramPlayer(const ProgramPlayer&) = delete;
  ProgramPlayer& operator=(const ProgramPlayer&) = delete;

  const std::string& name() const { return name_; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  ChildProcess& process() { return process_; }

  // The call code of the wait the program is in, as it tells its standard error ("K7P4QX"), once
  // it is another than `earlier`'s; empty if it tells none within `limit`.
  std::string callCode(const std::string& earlier = {},
                       std::chrono::milliseconds limit = std::chrono::seconds(15));

  // The emulated screen as F12 saves it (no pointer drawn), read and removed again.
  Capture screenshot();
  // The window as the X server shows it, the pointer included.
  Capture view();
  // Pictures until one passes, at least one; the last is kept in `last`. False after `limit`.
  bool waitForScreen(const ScreenTest& seen,
                     std::chrono::milliseconds limit = std::chrono::seconds(15));
  const Capture& last() const { return last_; }

  // xdotool key names, given to this window.
  void press(const std::string& keys);
  // A key given again and again until the screen passes the test: for screens that throw away
  // keys typed before they are ready (a flush, a key wait that starts after a drain).
  // Each press is given `settle` to show before the key is given again.
  bool pressUntil(const std::string& key, const ScreenTest& seen,
                  std::chrono::milliseconds limit = std::chrono::seconds(15),
                  std::chrono::milliseconds settle = std::chrono::milliseconds(700));
  // Text typed a few characters at a time, each time until `echoed` sees on the screen that the
  // program has taken as many as were typed: the keyboard holds only 15 keys, and a slow
  // program would lose the rest. A run ends on a character that is not a space, which shows.
  using EchoTest = std::function<bool(const Capture&, std::size_t typed)>;
  bool type(const std::string& text, const EchoTest& echoed);
  // F10 given until the program has ended, each retry said: the full redraw after a message or a
  // load throws away a key given while it runs, which a slow build makes likely. The exit
  // status, or nothing when the program would not end.
  std::optional<int> endWithF10(std::chrono::milliseconds each = std::chrono::seconds(10));

  // A piece moved from one cell to another, seen through until the drop has been made: by the
  // mouse (press on the piece, drag, release) or by the keyboard (Enter, arrow keys, Enter).
  // `board` is a recent picture of this window's board, to find where the piece can be taken.
  // False, with a failure recorded, when the pointer did not do what it should.
  bool drag(const Capture& board, int fromColumn, int fromRow, int toColumn, int toRow);
  bool keyboardMove(const Capture& board, int fromColumn, int fromRow, int toColumn, int toRow);

 private:
  // Waits up to `limit` for the pointer's shape at (x, y); a failure of the test when it never
  // shows and `what` is given.
  bool pointerAt(bool ring, int x, int y, const std::string& what,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::string in(int x, int y);  // "--window ID x y" for xdotool's mousemove

  std::string name_;
  testing::TempFolder folder_;
  std::filesystem::path output_;
  ChildProcess process_;
  XScreen x_;
  Window window_ = 0;
  Capture last_;
};

}  // namespace riverlink::e2e
