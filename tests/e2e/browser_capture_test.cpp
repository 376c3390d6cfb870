// A recording of a whole call between the page in a real browser and a waiting desktop, as
// anyone on the path could make it (tcpdump in the test's own network): the page's files, its
// WebSocket and the messages in it. The call is sealed, so neither the call code, nor a typed
// message, nor a move's bytes is in it, not even in the messages' payloads with the page's
// masks undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board_picture.h"
#include "hayes/call_code.h"
#include "page_call.h"
#include "screen_checks.h"
#include "support/packet_capture.h"
#include "two_screens.h"

namespace riverlink {
namespace {

using e2e::Capture;

// A text on the message line: TAB, the text as the prompt echoes it, Enter (the key's name as
// the player has it); then the same new message bar on both screens.
template <class From, class Other>
void say(From& from, Other& other, const std::string& text, const std::string& enter) {
  auto messageShown = [](const Capture& c) {
    return e2e::onGameScreen(c) && e2e::rowShows(c, 28, 9);
  };
  const auto barBefore = e2e::rowPixels(from.screenshot(), 28);
  ASSERT_TRUE(from.pressUntil(
      "Tab", [](const Capture& c) { return e2e::onGameScreen(c) && e2e::rowShows(c, 26, 14); }))
      << from.name() << ": TAB shows no prompt";
  ASSERT_TRUE(from.type(text, [](const Capture& c, std::size_t typed) {
    return e2e::rowShows(c, 26, 14, 30 + static_cast<int>(typed), 30 + static_cast<int>(typed));
  }));
  from.press(enter);
  auto newMessage = [&](const Capture& c) {
    return messageShown(c) && e2e::rowPixels(c, 28) != barBefore;
  };
  ASSERT_TRUE(e2e::sameScreens(from, other, newMessage)) << "the message from " << from.name();
}

// Where a move's message is in `bytes`: the move byte 255, then the source's and the
// destination's column (1 to 13) and row (1 to 9); npos when none is.
std::size_t findMove(std::string_view bytes) {
  auto cell = [&](std::size_t at) {
    auto column = static_cast<std::uint8_t>(bytes[at]),
         row = static_cast<std::uint8_t>(bytes[at + 1]);
    return column >= 1 && column <= 13 && row >= 1 && row <= 9;
  };
  for (std::size_t at = 0; at + 5 <= bytes.size(); ++at) {
    if (static_cast<std::uint8_t>(bytes[at]) == 255 && cell(at + 1) && cell(at + 3)) return at;
  }
  return std::string_view::npos;
}

TEST(BrowserCaptureTest, ARecordingOfThePagesCallHoldsNoCodeNoMessageAndNoMove) {
  e2e::PageInACall call;
  testing::TempFolder folder;
  testing::PacketCapture capture(call.port, folder.path());
  call.start();
  if (::testing::Test::HasFatalFailure()) return;
  auto& [port, desktop, browser, code] = call;

  // A message and a move each way, then the page hangs up.
  const std::string message = "AQUAMARINE";
  ASSERT_NO_FATAL_FAILURE(say(browser, desktop, message, "Enter"));
  ASSERT_NO_FATAL_FAILURE(say(desktop, browser, message + " AGAIN", "Return"));
  e2e::PieceReader reader(desktop.last());
  auto board = e2e::Cells::startingPosition();
  ASSERT_TRUE(desktop.drag(desktop.last(), 4, 5, 5, 5));
  board.move(4, 5, 5, 5);
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the desktop's move"));
  ASSERT_TRUE(browser.drag(browser.last(), 7, 3, 6, 3));
  board.move(7, 3, 6, 3);
  ASSERT_TRUE(boardsAgree(desktop, browser, reader, board, "the page's move"));
  browser.press("F10");
  EXPECT_TRUE(desktop.waitForScreen(e2e::showsOffline)) << "the desktop shows the hang-up";
  const std::string recording = capture.stop();

  // The call is in the recording: its WebSocket's request, and the sealed exchange's greeting
  // first in each direction's messages.
  const auto connections = testing::capturedConnections(recording, port);
  auto isCall = [](const testing::CapturedConnection& c) {
    return c.toServer.starts_with("GET /call ");
  };
  ASSERT_EQ(std::count_if(connections.begin(), connections.end(), isCall), 1)
      << connections.size() << " connections recorded";
  const auto& socket = *std::find_if(connections.begin(), connections.end(), isCall);
  EXPECT_NE(socket.toServer.find("riverlink-sealed"), std::string::npos) << "no sealed call";
  const std::string fromPage = testing::webSocketPayloads(socket.toServer);
  const std::string toPage = testing::webSocketPayloads(socket.fromServer);
  EXPECT_TRUE(fromPage.starts_with("\x1fRLS")) << "the page's messages carry no exchange";
  EXPECT_TRUE(toPage.starts_with("\x1fRLS")) << "the desktop's messages carry no exchange";

  const auto digits = hayes::parseCallCode(code)->digits();
  for (const std::string& secret : {code, digits, message}) {
    EXPECT_EQ(recording.find(secret), std::string::npos) << secret << " in the recording";
    EXPECT_EQ(fromPage.find(secret), std::string::npos) << secret << " in the page's messages";
    EXPECT_EQ(toPage.find(secret), std::string::npos) << secret << " in the desktop's messages";
  }
  EXPECT_EQ(findMove(fromPage), std::string::npos) << "a move in the page's messages";
  EXPECT_EQ(findMove(toPage), std::string::npos) << "a move in the desktop's messages";
  EXPECT_EQ(desktop.endWithF10(), 0);
}

}  // namespace
}  // namespace riverlink
