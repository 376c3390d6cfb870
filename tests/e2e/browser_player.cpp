// gtest before Xlib, whose macros (None, Bool) would otherwise clash with gtest's names.
#include <gtest/gtest.h>

#include "browser_player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "board/pointer_shapes.h"
#include "colours.h"
#include "retry_note.h"
#include "screenshot_files.h"
#include "seen_picture.h"

namespace riverlink::e2e {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every cell centre (40c + 5, 40r + 5) lies inside this range: column 1 gives 45, column 13 gives
// 525 and row 9 gives 365. The clamp in drag therefore changes only targets off the play area.
constexpr int kPointerLeft = 45, kPointerTop = 45, kPointerRight = 544, kPointerBottom = 365;

// A page point names a CSS pixel, which on a small canvas covers more than one screen pixel: the
// pick-up is aimed where the piece's pick-up colours fill the whole neighbourhood, so wherever
// in that CSS pixel the browser puts it, it lands on the piece.
Point sturdyGrabPoint(const Capture& screen, int column, int row) {
  const Rgb grabbed[] = {textColour(15), textColour(9), textColour(4)};
  // The range is tested before the pixel is read. As a grab point needs its whole 5 by 5
  // neighbourhood to pass, its x ends up from 47 to 542 and its y from 47 to 363.
  auto takes = [&](int x, int y) {
    if (x < kPointerLeft || x > kPointerRight || y < kPointerTop || y > kPointerBottom)
      return false;
    return std::find(std::begin(grabbed), std::end(grabbed), screen.at(x, y)) != std::end(grabbed);
  };
  const int centreX = 40 * column + 5, centreY = 40 * row + 5;
  std::optional<Point> best;
  int bestDistance = std::numeric_limits<int>::max();
  // The window is the piece picture less a margin, so that the neighbourhood stays within the
  // picture. For column 4 the picture covers x 145 to 184, the candidates run from 148 to 182, and
  // the pixels read from 146 to 184.
  for (int y = 40 * row - 12; y <= 40 * row + 22; ++y) {
    for (int x = 40 * column - 12; x <= 40 * column + 22; ++x) {
      bool solid = true;
      for (int dy = -2; dy <= 2 && solid; ++dy) {
        for (int dx = -2; dx <= 2 && solid; ++dx) solid = takes(x + dx, y + dy);
      }
      int distance = std::abs(x - centreX) + std::abs(y - centreY);
      // Distance is counted in steps along x and y. The strict comparison keeps the first of
      // equally near points, which is the topmost, then the leftmost.
      if (solid && distance < bestDistance) best = Point{x, y}, bestDistance = distance;
    }
  }
  // A piece whose strokes are too thin for a solid 5 by 5 block still gets a point, from the plain
  // search.
  return best ? *best : grabPoint(screen, column, row);
}

}  // namespace

BrowserPlayer::BrowserPlayer(std::string name, const std::string& relay, bool fromDesktop)
    : name_(std::move(name)) {
  int in[2], out[2];
  // Close-on-exec keeps the driver from inheriting the original pipe ends; the copies dup2 makes
  // on 0 and 1 lack the flag and survive. Without it the driver would hold the write end of its
  // own input and see no end of file when the destructor closes ours.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipes for the browser driver");
  }
  const std::string log = (folder_.path() / "driver-output.txt").string();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Its own process group: the script, node and the browser end together.
    ::setpgid(0, 0);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    // Standard output carries the answers that command() parses, so everything else the driver
    // prints goes to this file, which is read back if the start fails and again in the destructor.
    int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) ::dup2(err, 2);
    std::vector<std::string> args{"node", RIVERLINK_BROWSER_DRIVER, RIVERLINK_PAGE_DIR};
    if (!relay.empty()) args.insert(args.end(), {fromDesktop ? "--from" : "--relay", relay});
    // These pointers lead into the strings of args, which must not change between here and the
    // exec.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("node", argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  toDriver_ = in[1];
  fromDriver_ = out[0];
  auto ready = command("", 30s);  // the script's first line: "ready URL"
  // A constructor that throws gets no destructor call, so the process group, the child's exit
  // status and both pipe ends are dealt with here before the throw.
  if (!ready) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(toDriver_);
    ::close(fromDriver_);
    std::ifstream printed(log);
    std::string text((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    throw std::runtime_error(name_ + ": the browser driver did not start; it printed:\n" + text);
  }
  url_ = *ready;
}

BrowserPlayer::~BrowserPlayer() {
  if (pid_ > 0) {
    command("quit", 15s);
    ::close(toDriver_);
    int status = 0;
    bool ended = false;
    // The script gets ten seconds to end by itself. Its group is killed even if it did, since a
    // browser process can outlive it, and the blocking wait below runs only when this loop has not
    // already collected the child.
    for (auto end = Clock::now() + 10s; Clock::now() < end && !ended;) {
      ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(50ms);
    }
    ::kill(-pid_, SIGKILL);
    if (!ended) ::waitpid(pid_, &status, 0);
  }
  ::close(fromDriver_);
  // The driver's own retries (an F12 given again) count against the test as ours do.
  const std::string retry = "[ RETRY    ] ";
  std::ifstream driverLog(folder_.path() / "driver-output.txt");
  for (std::string line; std::getline(driverLog, line);) {
    if (line.starts_with(retry)) noteRetry(name_ + "'s driver: " + line.substr(retry.size()));
  }
  if (::testing::Test::HasFailure()) {
    std::ifstream log(folder_.path() / "driver-output.txt");
    std::cerr << name_ << "'s browser printed:\n" << log.rdbuf() << "\n";
    std::cerr << name_ << "'s last screenshot: " << keepSeen(last_, name_) << "\n";
  }
}

// One line goes out and one line comes back. Answers carry no tag and are matched to commands by
// order alone, so each command's answer has to be read before the next is sent. Failures are
// recorded here, and callers need only stop on nullopt.
std::optional<std::string> BrowserPlayer::command(const std::string& line,
                                                  std::chrono::milliseconds limit) {
  if (!line.empty()) {
    std::string sent = line + "\n";
    if (::write(toDriver_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
      ADD_FAILURE() << name_ << ": the browser driver is gone (" << line << ")";
      return std::nullopt;
    }
  }
  const auto end = Clock::now() + limit;
  for (;;) {
    // The buffer is searched before the clock is looked at, so an answer already received counts
    // even when the time is up. Bytes after the newline stay in pending_ for the next call.
    auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string answer = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      // "ok 205 85 60" gives the word "ok" and the rest "205 85 60". A bare "ok" returns an empty
      // string, which is still a success and differs from nullopt.
      auto space = answer.find(' ');
      std::string word = answer.substr(0, space);
      std::string rest = space == std::string::npos ? "" : answer.substr(space + 1);
      if (word == "ok" || word == "ready") return rest;
      ADD_FAILURE() << name_ << ": " << line << ": " << answer;
      return std::nullopt;
    }
    // The time left is worked out anew each round, so an answer arriving in pieces cannot stretch
    // the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left <= 0ms) break;
    pollfd fd{fromDriver_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    auto n = ::read(fromDriver_, buffer, sizeof buffer);
    if (n <= 0) break;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  ADD_FAILURE() << name_ << ": no answer to \"" << line << "\"";
  return std::nullopt;
}

bool BrowserPlayer::open(bool phone, const std::string& url) {
  // pointerAt takes its tolerance from this flag, so it has to match the page the driver has open.
  small_ = phone;
  return command(std::string(phone ? "open phone" : "open") + (url.empty() ? "" : " " + url))
      .has_value();
}

Capture BrowserPlayer::picture(const std::string& word) {
  // The counter gives each picture its own file name, so an older picture cannot be taken for a
  // new one. A failed command yields an empty Capture.
  auto file = folder_.path() / (word + "-" + std::to_string(++shots_) + ".png");
  if (!command(word + " " + file.string())) return {};
  Capture shot = readPng(file);
  std::filesystem::remove(file);
  return shot;
}

Capture BrowserPlayer::screenshot() {
  return picture("shot");
}

Capture BrowserPlayer::view() {
  return picture("view");
}

std::optional<BrowserPlayer::CarryAid> BrowserPlayer::carryAid() {
  auto answer = command("carry");
  // "none" is an ordinary answer, not a failure: tests poll this until the loupe appears, and call
  // it again to see that it has gone.
  if (!answer || *answer == "none") return std::nullopt;
  CarryAid aid;
  std::istringstream words(*answer);
  words >> aid.landing.x >> aid.landing.y >> aid.clearance;
  if (!words) ADD_FAILURE() << name_ << ": carry: " << *answer;
  return aid;
}

Capture BrowserPlayer::loupe() {
  return picture("loupe");
}

bool BrowserPlayer::waitForScreen(const std::function<bool(const Capture&)>& seen,
                                  std::chrono::milliseconds limit) {
  // The picture is taken before the deadline is checked, so even a limit of zero looks once.
  // Running out of time records no failure; that is left to the caller, who finds the last picture
  // judged in last_.
  for (auto end = Clock::now() + limit;; std::this_thread::sleep_for(50ms)) {
    last_ = screenshot();
    if (seen(last_)) return true;
    if (Clock::now() >= end) return false;
  }
}

void BrowserPlayer::press(const std::string& key) {
  command("key " + key);
}

bool BrowserPlayer::pressUntil(const std::string& key,
                               const std::function<bool(const Capture&)>& seen,
                               std::chrono::milliseconds limit, std::chrono::milliseconds settle) {
  return giveUntilShown(
      name_ + ": " + key, [&] { press(key); },
      [&](std::chrono::milliseconds within) { return waitForScreen(seen, within); }, limit, settle);
}

bool BrowserPlayer::type(const std::string& text,
                         const std::function<bool(const Capture&, std::size_t)>& echoed) {
  constexpr std::size_t kRun = 6;
  for (std::size_t done = 0; done < text.size();) {
    // A run that would end in a space is carried on to the next other character. "Hello from the
    // browser" goes out as "Hello f", then "rom th", and so on, each awaited before the next.
    std::size_t end = std::min(done + kRun, text.size());
    while (end < text.size() && text[end - 1] == ' ') ++end;
    command("type " + text.substr(done, end - done));
    done = end;
    // The callback gets the count of all characters typed so far, not the length of this run.
    if (!waitForScreen([&](const Capture& c) { return echoed(c, done); })) {
      ADD_FAILURE() << name_ << ": the page did not take \"" << text.substr(0, done) << "\"";
      return false;
    }
  }
  return true;
}

bool BrowserPlayer::drag(const Capture& board, int fromColumn, int fromRow, int toColumn, int toRow,
                         bool byTouch, bool beside, const std::function<void()>& whileCarried) {
  Point from = sturdyGrabPoint(board, fromColumn, fromRow);
  if (beside) {
    // A finger beside the piece: the first pixel below the grab point that shows none of the
    // piece's pick-up colours, still within half a point of it.
    const Rgb grabbed[] = {textColour(15), textColour(9), textColour(4)};
    // If all nine pixels show pick-up colours, the finger stays on the grab point.
    for (int dy = 10; dy <= 18; ++dy) {
      if (std::find(std::begin(grabbed), std::end(grabbed), board.at(from.x, from.y + dy)) ==
          std::end(grabbed)) {
        from.y += dy;
        break;
      }
    }
  }
  int toX = std::clamp(40 * toColumn + 5, kPointerLeft, kPointerRight);
  int toY = std::clamp(40 * toRow + 5, kPointerTop, kPointerBottom);
  auto at = [](int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y); };
  const std::string hand = byTouch ? "touch " : "mouse ";
  // A finger has no hover, so only the mouse is checked before the press. Returning here leaves no
  // button held down.
  if (!byTouch) {
    command(hand + "move" + at(from.x, from.y));
    if (!pointerAt(false, from.x, from.y, "over the piece")) return false;
  }
  command(hand + (byTouch ? "start" : "down") + at(from.x, from.y));
  // Beside the piece, the ring stands where the finger was aimed, not under it.
  bool carried = beside || pointerAt(true, from.x, from.y, "at the pick-up");
  command(hand + "move" + at(toX, toY));
  // A check that failed earlier skips this one, so a missed pick-up does not cost another
  // ten-second wait, and whileCarried runs only with the hand still down at the target.
  carried = carried && pointerAt(true, toX, toY, "carrying the piece");
  if (carried && whileCarried) whileCarried();
  // The release is sent even after a failed check, so that the button or finger does not stay down
  // for the next step.
  command(hand + (byTouch ? "end" : "up") + at(toX, toY));
  return carried && pointerAt(false, toX, toY, "after the drop");
}

// The canvas shows the pointer at (x, y): every pixel the shape makes black or white is so.
bool BrowserPlayer::pointerAt(bool ring, int x, int y, const std::string& what) {
  const auto& words = ring ? board::kRingPointerShape : board::kArrowPointerShape;
  int hotX = ring ? board::kRingHotX : board::kArrowHotX;
  int hotY = ring ? board::kRingHotY : board::kArrowHotY;
  // On a canvas smaller than the screen a page point covers more than one screen pixel, so
  // the pointer may stand a pixel or two from where it was aimed.
  const int slack = small_ ? 2 : 0;
  auto showsAt = [&](const Capture& c, int atX, int atY) {
    for (int row = 0; row < 16; ++row) {
      for (int column = 0; column < 16; ++column) {
        // The first 16 words are the keep mask and the next 16 the draw mask, one word a row with
        // the highest bit leftmost. Where keep is set the board shows through and nothing can be
        // judged; elsewhere draw picks colour 15 over colour 0.
        int bit = 0x8000 >> column;
        bool keep = words[static_cast<std::size_t>(row)] & bit;
        bool draw = words[static_cast<std::size_t>(16 + row)] & bit;
        int px = atX - hotX + column, py = atY - hotY + row;
        if (keep || px < 0 || py < 0 || px > 639 || py > 479) continue;
        if (c.at(px, py) != textColour(draw ? 15 : 0)) return false;
      }
    }
    return true;
  };
  auto shows = [&](const Capture& c) {
    // An empty Capture from a failed view() stops here, before any pixel is read, and counts as
    // not shown.
    if (c.width != 640 || c.height != 480) return false;
    // A slack of 2 tries 25 positions around the aim; a slack of 0 tries the exact one alone.
    for (int dy = -slack; dy <= slack; ++dy) {
      for (int dx = -slack; dx <= slack; ++dx) {
        if (showsAt(c, x + dx, y + dy)) return true;
      }
    }
    return false;
  };
  // The pointer is looked for in view() pictures, and last_ keeps the screen that waitForScreen
  // saw.
  for (auto end = Clock::now() + 10s; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (shows(view())) return true;
  }
  ADD_FAILURE() << name_ << ": never saw the " << (ring ? "ring" : "arrow") << " pointer at " << x
                << ", " << y << " " << what;
  return false;
}

}  // namespace riverlink::e2e
