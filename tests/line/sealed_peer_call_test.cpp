// The built-in modem against an implementation of the sealed call written apart from it
// (sealed_peer.py, on python3-spake2 and python3-cryptography): the peer dials a waiting modem
// and is dialled by one, line bytes cross both ways in records, and a wrong code is refused on
// either side without a ring. Also the whole of a call as the network carries it, for the
// capture test (sealed_capture_test.sh) to search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "hayes/call_code.h"
#include "line/modem_test_support.h"
#include "line/sealed_peer_process.h"
#include "peer/peer_messages.h"

namespace riverlink {
namespace {

using testing::callCodeOf;
using testing::freeTcpPort;
using testing::modem;
using testing::SealedPeer;
using testing::SerialSide;

struct WaitingModem {
  int port = freeTcpPort();
  SerialSide serial{modem(port)};
  std::string code;
  WaitingModem() {
    serial.send("ATE0S0=1\r");
    EXPECT_TRUE(serial.waitFor("OK\r\n"));
    serial.take();
    code = callCodeOf(serial);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
};

TEST(SealedPeerTest, ThePeerDialsAWaitingModemAndLineBytesCrossBothWays) {
  WaitingModem waiting;
  SealedPeer peer({"--dial", waiting.address(), "--code", waiting.code, "send hello\\x1f\\xff",
                   "expect world", "hangup"});
  ASSERT_TRUE(waiting.serial.waitFor("CONNECT 2400\r\n"));
  ASSERT_TRUE(waiting.serial.waitFor("hello\x1F\xFF"));
  waiting.serial.send("world");
  EXPECT_TRUE(waiting.serial.waitFor("NO CARRIER"));
  EXPECT_EQ(peer.finish(), 0);
  EXPECT_TRUE(peer.said("through"));
  EXPECT_TRUE(peer.said("accepted"));
}

TEST(SealedPeerTest, AWrongCodeFromThePeerIsRefusedWithoutARing) {
  WaitingModem waiting;
  const std::string wrong = waiting.code == "K7P4QX" ? "K7P4QY" : "K7P4QX";
  SealedPeer peer({"--dial", waiting.address(), "--code", wrong, "send never"});
  EXPECT_EQ(peer.finish(), 1);
  EXPECT_TRUE(peer.said("wrong call code"));
  EXPECT_EQ(waiting.serial.take(), "");
}

// The modem dials the waiting peer, which answers each way it can.
TEST(SealedPeerTest, AModemDialsThePeerAndHearsWhatBecameOfTheCall) {
  struct Case {
    std::string reply, peerCode, result, why;
  };
  const Case cases[] = {
      {"returnable", "K7P4QX", "CONNECT 2400", ""},
      {"busy", "K7P4QX", "BUSY", "busy"},
      {"busy-now", "K7P4QX", "BUSY", "busy"},
      {"accept", "K7P4QY", "NO ANSWER", "wrong call code"},  // the peer waits for another code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply + " with " + c.peerCode);
    SealedPeer peer({"--answer", "0", "--code", c.peerCode, "--reply", c.reply, "expect hello",
                     "send world", "hangup"});
    const std::string listening = peer.waitFor("listening ");
    ASSERT_FALSE(listening.empty());
    SerialSide dialler{modem(freeTcpPort())};
    dialler.send("ATD127.0.0.1:" + listening.substr(10) + "/K7P4QX\r");
    ASSERT_TRUE(dialler.waitFor(c.result + "\r\n"));
    if (c.result != "CONNECT 2400") {
      EXPECT_TRUE(testing::rowsSay(dialler, c.why));
      peer.finish();
      continue;
    }
    dialler.send("hello");
    EXPECT_TRUE(dialler.waitFor("world"));
    EXPECT_TRUE(dialler.waitFor("NO CARRIER"));
    EXPECT_EQ(peer.finish(), 0);
  }
}

// A whole call between two modems, to be captured on the network by sealed_capture_test.sh: a
// message and a dozen moves each way. What must not be seen on the wire is written to the file
// RIVERLINK_CAPTURE_SECRETS names, one item a line in hex.
TEST(SealedCaptureTest, AWholeCallBetweenTwoModems) {
  const char* secrets = std::getenv("RIVERLINK_CAPTURE_SECRETS");
  if (!secrets) GTEST_SKIP() << "run by sealed_capture_test.sh";
  WaitingModem waiting;
  SerialSide caller{modem(freeTcpPort())};
  caller.send("ATD" + waiting.address() + "/" + waiting.code + "\r");
  ASSERT_TRUE(caller.waitFor("CONNECT 2400\r\n"));
  ASSERT_TRUE(waiting.serial.waitFor("CONNECT 2400\r\n"));
  caller.take();
  waiting.serial.take();

  const std::string message = peer::encodeText("AQUAMARINE");
  std::string moves;
  for (int i = 0; i < 12; ++i) {
    moves += peer::encodeMove(
        {static_cast<std::uint8_t>(1 + i % 9), 3, static_cast<std::uint8_t>(1 + i % 9), 4});
  }
  caller.send(message + moves);
  ASSERT_TRUE(waiting.serial.waitFor(message + moves));
  waiting.serial.send(moves + message);
  ASSERT_TRUE(caller.waitFor(moves + message));
  caller.send("~~~+++~~~");
  ASSERT_TRUE(caller.waitFor("OK\r\n"));
  caller.send("ATH0\r");
  ASSERT_TRUE(waiting.serial.waitFor("NO CARRIER"));

  auto hex = [](std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) text += {kDigits[byte >> 4], kDigits[byte & 15]};
    return text;
  };
  std::ofstream out(secrets);
  out << hex(waiting.code) << "\n" << hex("AQUAMARINE") << "\n" << hex(moves) << "\n";
  for (std::size_t at = 0; at < moves.size(); at += moves.size() / 12) {
    out << hex(moves.substr(at, moves.size() / 12)) << "\n";
  }
  // The code's digits too, the form a keypad dials.
  auto digits = hayes::parseCallCode(waiting.code);
  ASSERT_TRUE(digits);
  out << hex(digits->digits()) << "\n";
}

}  // namespace
}  // namespace riverlink
