// The page's sealed call to a waiting desktop modem, when it drops: a page that can bring its
// call back offers it in its greeting, and dials it again with the return's proof; the modem
// takes back only that page, and a page that cannot come back gets the call as it always was.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <string>

#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "line/virtual_modem/transport/answer_port_driver.h"
#include "line/virtual_modem/transport/sealed_caller.h"
#include "line/virtual_modem/web/websocket_frames.h"
#include "os/unique_fd.h"
#include "support/short_call_times.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;
using os::UniqueFd;
using namespace riverlink::testing;

constexpr std::string_view kFresh = "riverlink-sealed, riverlink-resume";
constexpr std::string_view kReturn = "riverlink-sealed, riverlink-return";
constexpr std::string_view kPlainReturn = "riverlink-return";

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

TEST(PageReturnTest, APageThatDroppedIsTakenBackOnlyWithItsProof) {
  WaitingDesktop desktop;
  auto page = std::make_unique<SealedCaller>(desktop.port, true, kFresh);
  EXPECT_TRUE(page->upgradeStatus.starts_with("HTTP/1.1 101")) << page->upgradeStatus;
  ASSERT_EQ(page->exchange(desktop.code, true), seal::CallerExchange::State::through);
  ASSERT_TRUE(desktop.serial.waitFor("CONNECT 2400\r\n"));
  desktop.serial.take();
  EXPECT_TRUE(desktop.serial.calls().callResumable());
  auto verdict = page->record();
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->type, seal::RecordType::acceptedReturnable);
  const seal::Secret secret = page->session->returnSecret;

  // The page's connection goes without a hang-up: a drop, and the modem waits for it.
  page.reset();
  ASSERT_TRUE(desktop.serial.waitUntil([&] { return !desktop.serial.line().carrierDetect(); }));
  EXPECT_TRUE(desktop.serial.calls().callResumable());
  EXPECT_TRUE(rowsSay(desktop.serial, "The call dropped: waiting for your friend to call again"));

  // Strangers: plain pages returning with the code or none, a sealed return with a secret that
  // is not the call's, and a new sealed call with the right code.
  for (std::string path : {"/call/" + desktop.code, std::string("/call")}) {
    UniqueFd other;
    EXPECT_TRUE(desktop.call(other, kPlainReturn, path).starts_with("HTTP/1.1 403")) << path;
  }
  seal::Secret guessed = secret;
  guessed[31] ^= 0x80;
  SealedCaller stranger(desktop.port, true, kReturn);
  EXPECT_EQ(stranger.comeBack(guessed), seal::CallerReturn::State::refused);
  SealedCaller fresh(desktop.port, true, kFresh);
  EXPECT_EQ(fresh.exchange(desktop.code, true), seal::CallerExchange::State::busy);
  EXPECT_EQ(desktop.serial.calls().callReturns(), 0u);
  EXPECT_EQ(desktop.serial.take(), "");  // no ring for any of them

  page = std::make_unique<SealedCaller>(desktop.port, true, kReturn);
  EXPECT_TRUE(page->upgradeStatus.starts_with("HTTP/1.1 101"));
  ASSERT_EQ(page->comeBack(secret), seal::CallerReturn::State::through);
  ASSERT_TRUE(desktop.serial.waitUntil([&] { return desktop.serial.calls().callReturns() == 1; }));
  // The carrier comes back with the return, told to the serial side a moment after its count.
  EXPECT_TRUE(desktop.serial.waitUntil([&] { return desktop.serial.line().carrierDetect(); }));
  // The page's bytes wait until the game has taken the return.
  page->sendRecord(seal::RecordType::data, "back");
  std::this_thread::sleep_for(testing::kQuietSpell);
  EXPECT_EQ(desktop.serial.take(), "");
  desktop.serial.calls().takeReturn(1);
  EXPECT_TRUE(desktop.serial.waitFor("back"));

  // The page's hang-up record ends the call for good.
  page->sendRecord(seal::RecordType::hangUp);
  page->close(1000);
  EXPECT_TRUE(desktop.serial.waitFor("NO CARRIER"));
  EXPECT_FALSE(desktop.serial.calls().callResumable());
}

// Which ends of a page's sealed call are a drop, for a page that can come back and one that
// cannot: only the hang-up record hangs up, since anyone on the path can close a WebSocket.
TEST(PageReturnTest, OnlyTheHangUpRecordHangsUpACallThatCanComeBack) {
  struct Case {
    std::string_view protocols;
    bool hangUpRecord;
    int closeWith;  // 0: the connection ends without a close
    bool dropped;
  };
  const Case cases[] = {
      {kFresh, true, 1000, false},
      {kFresh, false, 1000, true},
      {kFresh, false, 4000, true},
      {kFresh, false, 0, true},
      {"riverlink-sealed", false, 4000, false},
      {"riverlink-sealed", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.protocols) + (c.hangUpRecord ? " hung up" : "") + ", closed with " +
                 std::to_string(c.closeWith));
    WaitingDesktop desktop;
    SealedCaller page(desktop.port, true, c.protocols);
    ASSERT_EQ(page.exchange(desktop.code, c.protocols == kFresh),
              seal::CallerExchange::State::through);
    ASSERT_TRUE(desktop.serial.waitFor("CONNECT 2400\r\n"));
    ASSERT_TRUE(page.record());
    if (c.hangUpRecord) page.sendRecord(seal::RecordType::hangUp);
    endCall(page.fd(), c.closeWith);
    ASSERT_TRUE(desktop.serial.waitUntil([&] { return !desktop.serial.line().carrierDetect(); }));
    EXPECT_EQ(desktop.serial.calls().callResumable(), c.dropped);
    if (!c.dropped) {
      EXPECT_TRUE(desktop.serial.waitFor("NO CARRIER"));
    }
  }
}

}  // namespace
}  // namespace riverlink
