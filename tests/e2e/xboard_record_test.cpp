// The game record opened by another Xiangqi program: a game on one PC played in the real window
// (moves, a capture, a piece from the tray, F4, a message), then each game of the record it
// kept loaded by XBoard in its xiangqi mode. XBoard must show no error, and the position it
// reaches after the game's last move, as its own Copy Position gives it, must be riverlink-fen's.
//
// With RIVERLINK_XBOARD_SCREENSHOT set to a PNG path, XBoard's window showing the first game is
// saved there (the README's picture: docs/xboard-record.png).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "board_picture.h"
#include "main_menu_walk.h"
#include "message_line.h"
#include "program_player.h"
#include "record/pgn_reader.h"
#include "retry_note.h"
#include "screen_checks.h"
#include "support/caught_run.h"
#include "support/headless_pc.h"
#include "support/iccs_cell.h"
#include "xdotool.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using e2e::Capture;
using e2e::isPieceChoice;
using e2e::onGameScreen;
using e2e::ProgramPlayer;
using e2e::rowShows;
using testing::GridCell;
using testing::iccsCell;

constexpr const char* kXBoard = "/usr/games/xboard";

// A piece dragged from one cell to another, seen on the board afterwards.
void drag(ProgramPlayer& player, const e2e::PieceReader& reader, GridCell from, GridCell to) {
  Capture before = player.last();
  int piece = reader.read(before).at(from.column, from.row);
  ASSERT_TRUE(player.drag(before, from.column, from.row, to.column, to.row));
  ASSERT_TRUE(player.waitForScreen([&](const Capture& c) {
    return onGameScreen(c) && reader.read(c).at(to.column, to.row) == piece;
  })) << "the piece did not arrive"
      << e2e::describe(reader.read(player.last()));
}

// A message sent, and seen on the message line.
void sayAndSee(ProgramPlayer& player, const std::string& text) {
  e2e::say(player, text);
  ASSERT_TRUE(player.waitForScreen([](const Capture& c) {
    return onGameScreen(c) && rowShows(c, 28, 9, 19, 22);
  })) << "the message is not shown";
}

std::string recordIn(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "games", error))
    return entry.path().string();
  return "";
}

// The board and the side to move of a FEN: the rest (counters) each program writes its own way.
std::string boardAndSide(const std::string& fen) {
  auto space = fen.find(' ');
  return fen.substr(0, fen.find_first_of(" \n", space + 1));
}

// Waits for `seen` to give a value, polling; nothing after `limit`.
template <class Check>
auto waitFor(Check seen, std::chrono::milliseconds limit) -> decltype(seen()) {
  for (auto end = std::chrono::steady_clock::now() + limit;;) {
    if (auto value = seen()) return value;
    if (std::chrono::steady_clock::now() >= end) return {};
    std::this_thread::sleep_for(50ms);
  }
}

// XBoard's window as a PNG, clear of the tags it shows at the screen's corner and without its
// first-start tip, which it puts away when its window moves.
void savePicture(e2e::XScreen& x, Window window, const char* path) {
  auto tipShown = [&] {
    Capture c = x.capture(window);
    if (c.width < 200 || c.height < 300) return false;
    e2e::Rgb at = c.at(180, 280);
    return at.r > 180 && at.g > 180 && at.b < 140;  // the tip's yellow
  };
  waitFor([&] { return tipShown(); }, 10s);
  std::this_thread::sleep_for(3s);  // only for the picture: a tip just shown stays put
  x.move(window, 700, 0);
  waitFor([&] { return !tipShown(); }, 10s);
  testing::runCaught({"import", "-window", std::to_string(window), path});
}

struct XBoardView {
  std::string fen;     // as its Copy Position gives it
  bool error = false;  // an error dialog was shown
};

// XBoard with game `k` of the record, in its own home folder (no settings of the machine's
// user read or written), until its window shows the game; then its Copy Position.
XBoardView viewInXBoard(const std::string& record, std::size_t k, e2e::XScreen& x,
                        const std::filesystem::path& home, const char* screenshot) {
  XBoardView view;
  e2e::ChildProcess xboard("/usr/bin/env",
                           {"HOME=" + home.string(), kXBoard, "-variant", "xiangqi", "-lgf", record,
                            "-lgi", std::to_string(k), "-td", "0", "-ncp", "-saveSettingsOnExit",
                            "false", "-popupExitMessage", "false"},
                           home / ("xboard-" + std::to_string(k) + ".txt"));
  // Its title is the file's path as given, and the game's number after the first.
  std::string title = k == 1 ? record : record + " " + std::to_string(k);
  auto window = waitFor(
      [&]() -> std::optional<Window> {
        if (x.findWindow("Error")) {
          view.error = true;
          return Window{0};
        }
        return x.findWindow(title);
      },
      30s);
  if (!window || view.error) {
    ADD_FAILURE() << (view.error ? "XBoard shows an error on game " : "no XBoard window for game ")
                  << k;
    return view;
  }
  if (screenshot) savePicture(x, *window, screenshot);
  auto copied = waitFor(
      [&]() -> std::optional<std::string> {
        e2e::xdotool("key --window " + std::to_string(*window) + " ctrl+shift+c");
        auto clip = testing::runCaught({"xclip", "-o", "-selection", "clipboard"});
        if (clip.status != 0 || clip.out.find('/') == std::string::npos) return std::nullopt;
        return clip.out;
      },
      15s);
  view.fen = copied.value_or("");
  view.error = x.findWindow("Error").has_value();
  ::kill(xboard.pid(), SIGTERM);
  xboard.waitForExit(10s);
  return view;
}

TEST(XBoardRecordTest, XBoardOpensEveryGameOfARecordAndReachesRiverlinkFensPosition) {
  if (!std::filesystem::exists(kXBoard)) GTEST_SKIP() << "xboard is not installed";
  ProgramPlayer player("the player", {}, 0);
  e2e::toMainMenu(player, "space");
  player.press("3");
  ASSERT_TRUE(player.waitForScreen(isPieceChoice)) << "PLAY shows no piece choice";
  ASSERT_TRUE(player.pressUntil("1", onGameScreen)) << "no game screen";
  const e2e::PieceReader reader(player.last());

  // Legal moves with a capture each way, a soldier from the tray, F4, a message, a move.
  for (auto move : {"h2e2", "h9g7", "e2e6", "g7e6"}) {
    drag(player, reader, iccsCell(std::string_view(move).substr(0, 2)),
         iccsCell(std::string_view(move).substr(2, 2)));
  }
  drag(player, reader, {13, 7}, iccsCell("e4"));
  player.press("F4");
  ASSERT_TRUE(player.waitForScreen([&](const Capture& c) {
    return onGameScreen(c) && reader.read(c) == e2e::Cells::startingPosition();
  })) << "F4 did not set up the start";
  sayAndSee(player, "your move");
  drag(player, reader, iccsCell("b2"), iccsCell("e2"));
  ASSERT_EQ(player.endWithF10(), 0) << "F10 ends the program";

  std::string record = recordIn(player.folder());
  ASSERT_FALSE(record.empty()) << "no record kept";
  std::string text = testing::fileBytes(record);
  auto read = record::readRecord(text);
  ASSERT_TRUE(std::holds_alternative<std::vector<record::RecordGame>>(read)) << text;
  std::size_t games = std::get<std::vector<record::RecordGame>>(read).size();
  ASSERT_EQ(games, 3u) << text;

  e2e::XScreen x;
  testing::TempFolder home;
  const char* screenshot = std::getenv("RIVERLINK_XBOARD_SCREENSHOT");
  for (std::size_t k = 1; k <= games; ++k) {
    SCOPED_TRACE("game " + std::to_string(k) + " of\n" + text);
    auto ours = testing::runCaught(
        {RIVERLINK_FEN_PROGRAM, record, "--game", std::to_string(k), "--letters", "he"});
    ASSERT_EQ(ours.status, 0) << ours.err;
    auto view = viewInXBoard(record, k, x, home.path(), k == 1 ? screenshot : nullptr);
    EXPECT_FALSE(view.error);
    EXPECT_EQ(boardAndSide(view.fen), boardAndSide(ours.out));
  }
}

}  // namespace
}  // namespace riverlink
