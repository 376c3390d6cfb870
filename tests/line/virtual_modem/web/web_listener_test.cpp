// The answer port as a browser meets it, on loopback: the page's files and the short errors,
// a request head too slow or too large, and a WebSocket that becomes the call, through the
// transport alone and through the whole modem.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "line/virtual_modem/transport/answer_port_driver.h"
#include "line/virtual_modem/transport/caller_gate.h"
#include "line/virtual_modem/transport/sealed_caller.h"
#include "line/virtual_modem/web/websocket_frames.h"

namespace riverlink {
namespace {

using hayes::Millis;
using hayes::TransportEvent;
using line::virtual_modem::transport::TcpTransport;
using os::UniqueFd;
using Kind = TransportEvent::Kind;
using namespace riverlink::testing;

std::string status(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n"));
}

TEST(WebListenerTest, FilesAndErrorsGoOutAndEndTheConnectionWithoutARing) {
  Driver modem;
  struct Case {
    std::string request, status, body;
  };
  const std::vector<Case> cases = {
      {"GET / HTTP/1.1\r\nHost: h\r\nAccept-Encoding: gzip\r\n\r\n", "HTTP/1.1 200 OK",
       "packed page"},
      {"GET /riverlink.js HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "run();"},
      {"GET /secret HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 404 Not Found", "404 Not Found\n"},
      {"PUT / HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", ""},
      {"GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(9000, 'x'), "HTTP/1.1 431", ""},
      {"GET / HTTP/1.1\r\nBroken\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
      {upgradeRequest(modem.port, "http://evil.example"), "HTTP/1.1 403 Forbidden", ""},
  };
  for (const auto& c : cases) {
    UniqueFd browser = connectTo(modem.port);
    sendAll(browser.get(), c.request);
    std::string reply = modem.readToEnd(browser.get());
    EXPECT_TRUE(reply.starts_with(c.status)) << c.request.substr(0, 40) << " got " << status(reply);
    if (!c.body.empty()) {
      EXPECT_TRUE(reply.ends_with("\r\n\r\n" + c.body)) << reply;
    }
  }
  EXPECT_TRUE(modem.transport.takeEvents().empty()) << "a browser's request rang";
  EXPECT_EQ(modem.transport.listeningPort(), modem.port);
}

TEST(WebListenerTest, AHeadThatTakesTooLongIsToldSoAndTheSilentAreLetGo) {
  Driver modem;
  UniqueFd slow = connectTo(modem.port), silent = connectTo(modem.port);
  sendAll(slow.get(), "GET / HTTP/1.1\r\nHo");
  for (int i = 0; i < 5; ++i) modem.pollOnce();
  modem.now = hayes::CallTimes{}.gatePatience;
  EXPECT_TRUE(status(modem.readToEnd(slow.get())).starts_with("HTTP/1.1 408"));
  EXPECT_EQ(modem.readToEnd(silent.get()), "");
  EXPECT_TRUE(modem.transport.takeEvents().empty());
}

// A page opened at http://[2001:db8::7]:2400/ comes, and calls back, over IPv6: its Host and
// Origin carry the address in brackets.
TEST(WebListenerTest, ThePageAndItsCallComeOverIpv6Too) {
  Driver modem;
  auto connect6 = [&] {
    UniqueFd socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(static_cast<std::uint16_t>(modem.port));
    if (!socket ||
        ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      socket.reset();
    }
    return socket;
  };
  UniqueFd browser = connect6();
  if (!browser) GTEST_SKIP() << "no IPv6 loopback here";
  const std::string host = "[::1]:" + std::to_string(modem.port);
  sendAll(browser.get(), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  std::string reply = modem.readToEnd(browser.get());
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK")) << status(reply);
  EXPECT_TRUE(reply.ends_with("<html>the page</html>")) << reply;

  UniqueFd page = connect6();
  ASSERT_TRUE(page);
  // The page's own request, as it comes over IPv4, with the IPv6 address in its place.
  std::string request = upgradeRequest(modem.port);
  const std::string v4 = "127.0.0.1:" + std::to_string(modem.port);
  for (auto at = request.find(v4); at != std::string::npos; at = request.find(v4)) {
    request.replace(at, v4.size(), host);
  }
  sendAll(page.get(), request + clientFrame(kBinary, "\r"));
  ASSERT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }));
  modem.transport.answer(modem.events.front().caller);
  std::string pending;
  ASSERT_TRUE(modem.pollUntil([&] {
    char chunk[4096];
    ssize_t n = ::recv(page.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) pending.append(chunk, n);
    return pending.find("\r\n\r\n") != std::string::npos;
  }));
  EXPECT_TRUE(pending.starts_with("HTTP/1.1 101 Switching Protocols\r\n")) << pending;
}

// The page's call: rung like any caller, answered with the handshake, then every byte value
// each way in frames; the page's close ends the call and is answered.
TEST(WebListenerTest, AWebSocketBecomesTheCallAndItsCloseEndsIt) {
  Driver modem;
  UniqueFd page = connectTo(modem.port);
  const std::string all = [] {
    std::string bytes;
    for (int value = 255; value >= 0; --value) bytes += static_cast<char>(value);
    return bytes;
  }();
  // The first frame may come with the request: it is the call's first data.
  sendAll(page.get(), upgradeRequest(modem.port) + clientFrame(kBinary, "\r"));
  std::string pending;
  EXPECT_EQ(modem.answerPage(page.get(), pending), "HTTP/1.1 101 Switching Protocols");

  sendAll(page.get(), clientFrame(kBinary, all.substr(0, 7), false) +
                          clientFrame(kContinuation, all.substr(7)));
  ASSERT_TRUE(modem.pollUntil([&] { return modem.received.size() >= 257; }));
  EXPECT_EQ(modem.received, "\r" + all);
  modem.transport.send(all);
  auto frame = modem.nextFrame(page.get(), pending);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->opcode, kBinary);
  EXPECT_EQ(frame->payload, all);

  sendAll(page.get(), clientClose(1000));
  ASSERT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callEnded); }));
  frame = modem.nextFrame(page.get(), pending);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->opcode, kClose);
  ::shutdown(page.get(), SHUT_WR);
  EXPECT_EQ(modem.readToEnd(page.get()), "");
}

// The modem beats on a page's call; a page that beats too and then falls silent has lost its
// network, and its call ends. A page that never beats is never cut off for its silence.
TEST(WebListenerTest, AHeartbeatBothWaysEndsACallWhoseNetworkDied) {
  for (bool pageBeats : {true, false}) {
    Driver modem;
    UniqueFd page = connectTo(modem.port);
    sendAll(page.get(), upgradeRequest(modem.port));
    std::string pending;
    ASSERT_EQ(modem.answerPage(page.get(), pending), "HTTP/1.1 101 Switching Protocols");

    auto frame = modem.nextFrame(page.get(), pending, true);
    ASSERT_TRUE(frame) << "no heartbeat from the modem at the start of the call";
    EXPECT_EQ(frame->payload, "");
    modem.now = hayes::CallTimes{}.beatInterval;
    frame = modem.nextFrame(page.get(), pending, true);
    ASSERT_TRUE(frame) << "no heartbeat from the modem";
    EXPECT_EQ(frame->opcode, kBinary);
    EXPECT_EQ(frame->payload, "");
    if (pageBeats) sendAll(page.get(), clientFrame(kBinary, ""));
    for (int i = 0; i < 20; ++i) modem.pollOnce();  // the page's beat is read at this time
    EXPECT_FALSE(modem.hasEvent(Kind::callEnded));
    EXPECT_EQ(modem.received, "") << "a heartbeat is no line byte";

    // The silence limit passes: the modem's clock says so at once, so a few passes tell.
    modem.now += hayes::CallTimes{}.beatSilence;
    for (int i = 0; i < 20 && !modem.hasEvent(Kind::callEnded); ++i) modem.pollOnce();
    EXPECT_EQ(modem.hasEvent(Kind::callEnded), pageBeats) << (pageBeats ? "beating" : "silent");
  }
}

TEST(WebListenerTest, AHangUpClosesTheWebSocketAndASecondPageIsToldTheLineIsBusy) {
  Driver modem;
  UniqueFd first = connectTo(modem.port), second = connectTo(modem.port);
  sendAll(first.get(), upgradeRequest(modem.port));
  ASSERT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }));
  sendAll(second.get(), upgradeRequest(modem.port));
  ASSERT_TRUE(
      modem.pollUntil([&] { return modem.events.size() == 2 || modem.hasEvent(Kind::callEnded); }));
  modem.transport.refuse(modem.events[1].caller);
  EXPECT_TRUE(status(modem.readToEnd(second.get())).starts_with("HTTP/1.1 503"));

  modem.transport.stopListening();  // as the interpreter does when it answers
  modem.transport.answer(modem.events[0].caller);

  // While the call is up the page is still served (a reload in the call gets it), and another
  // page's call is turned away at once.
  UniqueFd reload = connectTo(modem.port), third = connectTo(modem.port);
  sendAll(reload.get(), "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(status(modem.readToEnd(reload.get())).starts_with("HTTP/1.1 200"));
  sendAll(third.get(), upgradeRequest(modem.port));
  EXPECT_TRUE(status(modem.readToEnd(third.get())).starts_with("HTTP/1.1 503"));
  EXPECT_FALSE(modem.hasEvent(Kind::callEnded));
  EXPECT_EQ(modem.events.size(), 2u) << "the third page rang";

  modem.transport.send("bye");
  modem.transport.hangUp();
  std::string bytes = modem.readToEnd(first.get());
  ASSERT_TRUE(bytes.starts_with("HTTP/1.1 101"));
  bytes.erase(0, bytes.find("\r\n\r\n") + 4);
  auto beat = takeFrame(bytes), data = takeFrame(bytes), close = takeFrame(bytes);
  ASSERT_TRUE(beat && data && close);
  EXPECT_EQ(beat->payload, "") << "the call's first heartbeat";
  EXPECT_EQ(data->payload, "bye");
  EXPECT_EQ(close->opcode, kClose);
  EXPECT_EQ(closeCode(*close), 1000);
}

// Through the whole modem: the page dials, the serial side sees RING and CONNECT, every byte
// value crosses each way in records, and the escape with ATH0 sends the hang-up record and
// closes the WebSocket.
TEST(WebListenerTest, ThePagesCallIsAnOrdinaryCallToTheModem) {
  int port = freeTcpPort();
  SerialSide serial{modem(port)};
  serial.send("ATE0S0=1\r");
  ASSERT_TRUE(serial.waitFor("OK\r\n"));
  serial.take();
  std::string code = callCodeOf(serial);
  ASSERT_EQ(code.size(), 6u) << "ATI8 told no call code";
  SealedCaller page(port, true, "riverlink-sealed");
  EXPECT_NE(page.upgradeStatus.find("101"), std::string::npos);
  ASSERT_EQ(page.exchange(code), seal::CallerExchange::State::through);
  ASSERT_TRUE(serial.waitFor("CONNECT 2400\r\n"));
  EXPECT_EQ(serial.take(), "\r\nRING\r\n\r\nCONNECT 2400\r\n");
  EXPECT_TRUE(serial.line().carrierDetect());
  auto verdict = page.record();
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->type, seal::RecordType::accepted);

  std::string all;
  for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  page.sendRecord(seal::RecordType::data, all);
  ASSERT_TRUE(serial.waitUntil([&] { return serial.received().size() >= 256; }));
  EXPECT_EQ(serial.take(), all);
  serial.send(all);
  EXPECT_EQ(page.lineBytes(256), all);

  serial.send("~~~+++~~~");  // the escape, each "~" standing for a guard time of silence
  ASSERT_TRUE(serial.waitFor("OK\r\n"));
  serial.send("ATH0\r");
  auto end = page.record();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->type, seal::RecordType::hangUp);
  EXPECT_TRUE(page.ended());
  EXPECT_EQ(page.closeHeard, 1000);
  EXPECT_TRUE(serial.waitUntil([&] { return !serial.line().carrierDetect(); }));
}

TEST(WebListenerTest, ThePagesCloseDropsTheCarrier) {
  int port = freeTcpPort();
  SerialSide serial{modem(port)};
  serial.send("ATE0S0=1\r");
  ASSERT_TRUE(serial.waitFor("OK\r\n"));
  std::string code = callCodeOf(serial);
  ASSERT_EQ(code.size(), 6u) << "ATI8 told no call code";
  SealedCaller page(port, true, "riverlink-sealed");
  ASSERT_EQ(page.exchange(code), seal::CallerExchange::State::through);
  page.sendRecord(seal::RecordType::data, "\r");
  ASSERT_TRUE(serial.waitFor("CONNECT 2400\r\n\r"));
  serial.send("\r");  // the waiting game's own line end
  page.sendRecord(seal::RecordType::hangUp);
  page.close(1000);
  EXPECT_TRUE(serial.waitFor("NO CARRIER"));
  EXPECT_FALSE(serial.line().carrierDetect());
}

}  // namespace
}  // namespace riverlink
