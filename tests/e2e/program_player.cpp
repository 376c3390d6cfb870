// gtest before Xlib, whose macros (None, Bool) would otherwise clash with gtest's names.
#include <gtest/gtest.h>

#include "program_player.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <thread>

#include "board/pointer_shapes.h"
#include "colours.h"
#include "retry_note.h"
#include "screenshot_files.h"
#include "seen_picture.h"
#include "told_call_code.h"
#include "xdotool.h"

namespace riverlink::e2e {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPointerLeft = 45, kPointerTop = 45, kPointerRight = 544, kPointerBottom = 365;
constexpr int kArrowStep = 10;  // pixels an arrow key moves the pointer

std::vector<std::string> programArguments(const std::filesystem::path& folder,
                                          const std::vector<std::string>& more) {
  // The router of the machine running the tests is never asked to open a port.
  std::vector<std::string> arguments{"--dir", folder.string(), "--scale",
                                     "1",     "--mute",        "--no-port-mapping"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::string repeated(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += " " + key;
  return keys;
}

}  // namespace

ProgramPlayer::ProgramPlayer(std::string name, const std::vector<std::string>& arguments,
                             int windowX)
    : name_(std::move(name)),
      output_(folder_.path() / "program-output.txt"),
      process_(RIVERLINK_PROGRAM, programArguments(folder_.path(), arguments), output_) {
  // The window may be made again while the program sets up its display; it is ours once it
  // shows the program's first picture.
  auto shown = [](const Capture& c) {
    return std::any_of(c.pixels.begin(), c.pixels.end(), [](Rgb p) { return p != Rgb{}; });
  };
  for (auto end = Clock::now() + 20s;; std::this_thread::sleep_for(50ms)) {
    if (Clock::now() >= end)
      throw std::runtime_error(name_ + ": the program's window never showed");
    auto found = x_.findWindowOf(process_.pid(), "Riverlink");
    if (!found) continue;
    if (*found != window_) {
      window_ = *found;
      x_.move(window_, windowX, 0);
      continue;
    }
    if (shown(view())) break;
  }
}

ProgramPlayer::~ProgramPlayer() {
  if (!::testing::Test::HasFailure()) return;
  std::ifstream in(output_);
  std::string line, shown;
  while (std::getline(in, line)) {
    if (!line.starts_with("riverlink: screenshot")) shown += "  " + line + "\n";
  }
  std::cerr << name_ << " printed:\n" << shown;
  std::cerr << name_ << "'s last screenshot: " << keepSeen(last_, name_) << "\n";
}

std::string ProgramPlayer::callCode(const std::string& earlier, std::chrono::milliseconds limit) {
  return toldCallCode(output_, limit, earlier);
}

std::string ProgramPlayer::in(int x, int y) {
  return "--window " + std::to_string(window_) + " " + std::to_string(x) + " " + std::to_string(y);
}

void ProgramPlayer::press(const std::string& keys) {
  x_.focus(window_);
  EXPECT_EQ(xdotool("key --delay 20 " + keys), 0) << name_ << ": xdotool key " << keys;
}

std::optional<int> ProgramPlayer::endWithF10(std::chrono::milliseconds each) {
  return giveUntilEnded(
      "F10", [&] { press("F10"); },
      [&](std::chrono::milliseconds limit) { return process_.waitForExit(limit); }, each);
}

bool ProgramPlayer::type(const std::string& text, const EchoTest& echoed) {
  constexpr std::size_t kRun = 6;
  for (std::size_t done = 0; done < text.size();) {
    std::size_t end = std::min(done + kRun, text.size());
    while (end < text.size() && text[end - 1] == ' ') ++end;
    x_.focus(window_);
    std::string run = text.substr(done, end - done);
    EXPECT_EQ(xdotool("type --delay 20 '" + run + "'"), 0) << name_ << ": xdotool type " << run;
    done = end;
    if (!waitForScreen([&](const Capture& c) { return echoed(c, done); })) {
      ADD_FAILURE() << name_ << ": the program did not take \"" << text.substr(0, done) << "\"";
      return false;
    }
  }
  return true;
}

Capture ProgramPlayer::screenshot() {
  press("F12");
  for (auto end = Clock::now() + 5s; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    auto files = pngFiles(folder());
    if (files.empty()) continue;
    Capture shot = readPng(files.front());  // written to a temporary name and renamed: whole
    for (const auto& file : files) std::filesystem::remove(file);
    return shot;
  }
  ADD_FAILURE() << name_ << ": F12 left no picture";
  return {};
}

Capture ProgramPlayer::view() {
  return x_.capture(window_);
}

bool ProgramPlayer::waitForScreen(const ScreenTest& seen, std::chrono::milliseconds limit) {
  for (auto end = Clock::now() + limit;; std::this_thread::sleep_for(50ms)) {
    last_ = screenshot();
    if (seen(last_)) return true;
    if (Clock::now() >= end) return false;
  }
}

bool ProgramPlayer::pressUntil(const std::string& key, const ScreenTest& seen,
                               std::chrono::milliseconds limit, std::chrono::milliseconds settle) {
  return giveUntilShown(
      name_ + ": " + key, [&] { press(key); },
      [&](std::chrono::milliseconds within) { return waitForScreen(seen, within); }, limit, settle);
}

// The window shows the pointer at (x, y): every pixel the shape makes black or white is so.
bool ProgramPlayer::pointerAt(bool ring, int x, int y, const std::string& what,
                              std::chrono::milliseconds limit) {
  const auto& words = ring ? board::kRingPointerShape : board::kArrowPointerShape;
  int hotX = ring ? board::kRingHotX : board::kArrowHotX;
  int hotY = ring ? board::kRingHotY : board::kArrowHotY;
  // Only the shape's square is looked at, cut to the 640 x 480 window.
  int left = std::max(x - hotX, 0), top = std::max(y - hotY, 0);
  int right = std::min(x - hotX + 15, 639), bottom = std::min(y - hotY + 15, 479);
  auto shows = [&](const Capture& c) {
    if (c.width != right - left + 1 || c.height != bottom - top + 1) return false;
    for (int row = 0; row < 16; ++row) {
      for (int column = 0; column < 16; ++column) {
        int bit = 0x8000 >> column;
        bool keep = words[static_cast<std::size_t>(row)] & bit;
        bool draw = words[static_cast<std::size_t>(16 + row)] & bit;
        int px = x - hotX + column, py = y - hotY + row;
        if (keep || px < left || py < top || px > right || py > bottom) continue;
        if (c.at(px - left, py - top) != textColour(draw ? 15 : 0)) return false;
      }
    }
    return true;
  };
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (shows(x_.capture(window_, left, top, right - left + 1, bottom - top + 1))) return true;
  }
  if (what.empty()) return false;
  ADD_FAILURE() << name_ << ": never saw the " << (ring ? "ring" : "arrow") << " pointer at " << x
                << ", " << y << " " << what;
  return false;
}

bool ProgramPlayer::drag(const Capture& board, int fromColumn, int fromRow, int toColumn,
                         int toRow) {
  Point from = grabPoint(board, fromColumn, fromRow);
  int toX = std::clamp(40 * toColumn + 5, kPointerLeft, kPointerRight);
  int toY = std::clamp(40 * toRow + 5, kPointerTop, kPointerBottom);
  x_.focus(window_);
  // Each step waits to be seen, so the mouse never runs ahead of the program: a press not yet
  // seen on the piece could otherwise take up another piece on the way.
  EXPECT_EQ(xdotool("mousemove " + in(from.x, from.y)), 0);
  if (!pointerAt(false, from.x, from.y, "over the piece")) return false;
  EXPECT_EQ(xdotool("mousedown 1"), 0);
  // A press the window never took (seen rarely on a slow machine, the pointer over the piece
  // and no pick-up) is given once more: let go, and press again.
  bool carried = pointerAt(true, from.x, from.y, "", 4s);
  if (!carried) {
    noteRetry(name_ + ": the press on the piece at " + std::to_string(from.x) + ", " +
              std::to_string(from.y) + " showed no pick-up within 4 s; pressed again");
    EXPECT_EQ(xdotool("mouseup 1"), 0);
    if (!pointerAt(false, from.x, from.y, "over the piece again")) return false;
    EXPECT_EQ(xdotool("mousedown 1"), 0);
    carried = pointerAt(true, from.x, from.y, "at the pick-up");
  }
  EXPECT_EQ(xdotool("mousemove " + in(toX, toY)), 0);
  carried = carried && pointerAt(true, toX, toY, "carrying the piece");
  EXPECT_EQ(xdotool("mouseup 1"), 0);
  // The drop lands where the pointer is when the program sees the button go up, so the mouse
  // stays until the redraw after the drop has put the arrow back.
  return carried && pointerAt(false, toX, toY, "after the drop");
}

bool ProgramPlayer::keyboardMove(const Capture& board, int fromColumn, int fromRow, int toColumn,
                                 int toRow) {
  Point from = grabPoint(board, fromColumn, fromRow);
  // The same place within the destination's cell; the range may stop it at the edge, which
  // is still on that cell.
  int dx = 40 * (toColumn - fromColumn), dy = 40 * (toRow - fromRow);
  int toX = std::clamp(from.x + dx, kPointerLeft, kPointerRight);
  int toY = std::clamp(from.y + dy, kPointerTop, kPointerBottom);
  x_.focus(window_);  // the system moves the mouse only while it is over its window
  EXPECT_EQ(xdotool("mousemove " + in(from.x, from.y)), 0);
  if (!pointerAt(false, from.x, from.y, "over the piece")) return false;
  EXPECT_EQ(xdotool("key Return"), 0);
  if (!pointerAt(true, from.x, from.y, "after Enter took the piece")) return false;
  // The arrows go a few at a time, each run waited for: the keyboard holds only 15 keys. Each
  // step is kept inside the pointer's range, as the program keeps it.
  constexpr int kArrowRun = 8;
  int x = from.x, y = from.y;
  bool steered = true;
  for (bool across : {true, false}) {
    int distance = across ? dx : dy;
    std::string key = across ? (dx < 0 ? "Left" : "Right") : (dy < 0 ? "Up" : "Down");
    for (int left = std::abs(distance) / kArrowStep; left > 0 && steered;) {
      int run = std::min(left, kArrowRun);
      left -= run;
      int step = (distance < 0 ? -kArrowStep : kArrowStep) * run;
      (across ? x : y) += step;
      x = std::clamp(x, kPointerLeft, kPointerRight);
      y = std::clamp(y, kPointerTop, kPointerBottom);
      EXPECT_EQ(xdotool("key --delay 15" + repeated(key, run)), 0);
      steered = pointerAt(true, x, y, "steered by the arrow keys");
    }
  }
  steered = steered && x == toX && y == toY;
  EXPECT_EQ(xdotool("key Return"), 0);
  return steered && pointerAt(false, toX, toY, "after the drop");
}

}  // namespace riverlink::e2e
