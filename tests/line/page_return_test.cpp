// The page's call to a waiting desktop modem, when it drops: a page that can bring its call back
// says so in the WebSocket's protocols, and dials it again naming the return; the modem takes
// back only that page, with the call's code, and a page or a modem that cannot resume gets the
// call as it always was.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>

#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "line/virtual_modem/transport/answer_port_driver.h"
#include "line/virtual_modem/web/websocket_frames.h"
#include "os/unique_fd.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using os::UniqueFd;
using namespace riverlink::testing;

constexpr std::string_view kFresh = "riverlink, riverlink-resume";
constexpr std::string_view kReturn = "riverlink-return";

// The reply head to an upgrade, read to its blank line.
std::string replyHead(int socket) {
  std::string bytes;
  char c;
  while (bytes.find("\r\n\r\n") == std::string::npos && ::recv(socket, &c, 1, 0) == 1) bytes += c;
  return bytes;
}

struct WaitingDesktop {
  int port = freeTcpPort();
  SerialSide serial{modem(port)};
  std::string code;

  WaitingDesktop() {
    serial.send("ATE0S0=1\r");
    EXPECT_TRUE(serial.waitFor("OK\r\n"));
    serial.take();
    code = callCodeOf(serial);
  }
  // A page calls with `protocols`; the head of the modem's reply.
  std::string call(UniqueFd& page, std::string_view protocols, std::string_view path = {}) {
    page = connectTo(port);
    sendAll(page.get(), upgradeRequest(port, "", path.empty() ? "/call/" + code : path, protocols));
    return replyHead(page.get());
  }
};

// How a call ends: the page's close, with a code or none, or its connection gone without one.
void endCall(int page, int closeWith) {
  if (closeWith > 0) sendAll(page, clientClose(static_cast<std::uint16_t>(closeWith)));
  ::shutdown(page, SHUT_WR);
}

TEST(PageReturnTest, APageThatDroppedIsTakenBackWithItsCodeAlone) {
  WaitingDesktop desktop;
  UniqueFd page;
  std::string head = desktop.call(page, kFresh);
  EXPECT_TRUE(head.starts_with("HTTP/1.1 101")) << head;
  EXPECT_NE(head.find("Sec-WebSocket-Protocol: riverlink-resume\r\n"), std::string::npos) << head;
  ASSERT_TRUE(desktop.serial.waitFor("CONNECT 2400\r\n"));
  desktop.serial.take();
  EXPECT_TRUE(desktop.serial.calls().callResumable());

  // The page's connection goes without a close: a drop, and the modem waits for it.
  page.reset();
  ASSERT_TRUE(desktop.serial.waitUntil([&] { return !desktop.serial.line().carrierDetect(); }));
  EXPECT_TRUE(desktop.serial.calls().callResumable());
  EXPECT_TRUE(rowsSay(desktop.serial, "The call dropped: waiting for your friend to call again"));

  // Strangers: a page returning with a wrong code or none, and a new call with the right code.
  const std::string wrong = desktop.code == "AAAAAA" ? "BBBBBB" : "AAAAAA";
  struct Stranger {
    std::string path;
    std::string_view protocols;
    std::string_view status;
  };
  for (const Stranger& stranger : {Stranger{"/call/" + wrong, kReturn, "HTTP/1.1 403"},
                                   Stranger{"/call", kReturn, "HTTP/1.1 403"},
                                   Stranger{"/call/" + desktop.code, kFresh, "HTTP/1.1 503"}}) {
    UniqueFd other;
    EXPECT_TRUE(desktop.call(other, stranger.protocols, stranger.path).starts_with(stranger.status))
        << stranger.path << " naming " << stranger.protocols;
  }
  EXPECT_EQ(desktop.serial.calls().callReturns(), 0u);
  EXPECT_EQ(desktop.serial.take(), "");  // no ring for any of them

  head = desktop.call(page, kReturn);
  EXPECT_TRUE(head.starts_with("HTTP/1.1 101")) << head;
  EXPECT_NE(head.find("Sec-WebSocket-Protocol: riverlink-return\r\n"), std::string::npos) << head;
  ASSERT_TRUE(desktop.serial.waitUntil([&] { return desktop.serial.calls().callReturns() == 1; }));
  EXPECT_TRUE(desktop.serial.line().carrierDetect());
  // The page's bytes wait until the game has taken the return.
  sendAll(page.get(), clientFrame(kBinary, "back"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(desktop.serial.take(), "");
  desktop.serial.calls().takeReturn(1);
  EXPECT_TRUE(desktop.serial.waitFor("back"));

  // The page's hang-up, a normal close, ends the call for good.
  endCall(page.get(), 1000);
  EXPECT_TRUE(desktop.serial.waitFor("NO CARRIER"));
  EXPECT_FALSE(desktop.serial.calls().callResumable());
}

// Which ends of a page's call are a drop, for a page that can resume and one that cannot.
TEST(PageReturnTest, OnlyTheNormalCloseHangsUpACallThatCanComeBack) {
  struct Case {
    std::string_view protocols;
    int closeWith;  // 0: the connection ends without a close
    bool dropped;
  };
  const Case cases[] = {
      {kFresh, 1000, false}, {kFresh, 4000, true},       {kFresh, 4001, true},
      {kFresh, 0, true},     {"riverlink", 4000, false}, {"riverlink", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.protocols) + " closed with " + std::to_string(c.closeWith));
    WaitingDesktop desktop;
    UniqueFd page;
    std::string head = desktop.call(page, c.protocols);
    // A page that cannot resume is answered as it always was.
    if (c.protocols == "riverlink") {
      EXPECT_NE(head.find("Sec-WebSocket-Protocol: riverlink\r\n"), std::string::npos) << head;
    }
    ASSERT_TRUE(desktop.serial.waitFor("CONNECT 2400\r\n"));
    endCall(page.get(), c.closeWith);
    ASSERT_TRUE(desktop.serial.waitUntil([&] { return !desktop.serial.line().carrierDetect(); }));
    EXPECT_EQ(desktop.serial.calls().callResumable(), c.dropped);
    if (!c.dropped) {
      EXPECT_TRUE(desktop.serial.waitFor("NO CARRIER"));
    }
  }
}

}  // namespace
}  // namespace riverlink
