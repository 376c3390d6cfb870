// Strangers on the answer port while a call code is asked for: what scanners send first (real
// probe bytes, tests/line/probes), the page's plain WebSocket with or without a code, the plain
// greeting of a modem with the code in the clear, sealed greetings that are none, and guesses
// of the code. None rings, each is let go, guesses from one address are slowed down, and the
// friend with the code then gets through at once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "line/virtual_modem/call/call_greeting.h"
#include "line/virtual_modem/transport/answer_port_driver.h"
#include "line/virtual_modem/transport/caller_gate.h"
#include "line/virtual_modem/transport/sealed_caller.h"

namespace riverlink {
namespace {

using namespace riverlink::testing;
using os::UniqueFd;
using Kind = hayes::TransportEvent::Kind;
using hayes::CallCode;
using line::virtual_modem::call::writeGreeting;

const CallCode kCode(31'337'000);
const CallCode kWrongCode(31'337'001);

std::string probe(const std::string& name) {
  std::ifstream file(std::string(RIVERLINK_PROBE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), {}};
}

bool rang(Driver& modem) {
  return modem.hasEvent(Kind::callerArrived);
}

// Whether the far side of `fd` has ended the connection, without waiting.
bool ended(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

TEST(HostileCallerTest, NoStrangerRingsAndTheFriendThenGetsThrough) {
  Driver modem;
  modem.transport.expectCallCode(kCode);
  const std::string own = "http://127.0.0.1:" + std::to_string(modem.port);
  struct Case {
    std::string what, bytes;
    std::string replyStart;  // what the stranger is told, if anything
  };
  const std::vector<Case> cases = {
      {"TLS ClientHello", probe("tls_client_hello.bin"), ""},
      {"SSH banner", probe("ssh_banner.txt"), ""},
      {"SMB negotiate", probe("smb_negotiate.bin"), ""},
      {"RDP connection request", probe("rdp_connection_request.bin"), ""},
      {"blank lines", probe("blank_lines.txt"), ""},
      {"lower-case get", probe("lower_case_get.txt"), ""},
      {"HTTP/2 preface", probe("http2_preface.bin"), "HTTP/1.1 4"},
      {"WebSocket, no code, own page", upgradeRequest(modem.port, own), "HTTP/1.1 403"},
      {"WebSocket, no code, null Origin", upgradeRequest(modem.port, "null"), "HTTP/1.1 403"},
      {"WebSocket, no code, a Riverlink page", upgradeRequest(modem.port, "http://other.example"),
       "HTTP/1.1 403"},
      {"WebSocket, no code, no Origin",
       "GET /call HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
       "HTTP/1.1 403"},
      {"WebSocket, no code at all", upgradeRequest(modem.port, own, "/call/"), "HTTP/1.1 40"},
      {"WebSocket, a code that is none",
       upgradeRequest(modem.port, own, "/call/" + std::string(6, '0')), "HTTP/1.1 403"},
      {"WebSocket, wrong code", upgradeRequest(modem.port, own, "/call/" + kWrongCode.letters()),
       "HTTP/1.1 403"},
      {"WebSocket, wrong digits",
       upgradeRequest(modem.port, "http://other.example", "/call/" + kWrongCode.digits()),
       "HTTP/1.1 403"},
      // The right code in the clear is never looked at: the path is no place for it.
      {"WebSocket, the code in the path",
       upgradeRequest(modem.port, own, "/call/" + kCode.letters()), "HTTP/1.1 403"},
      {"terminal, wrong code", kWrongCode.letters() + "\r", ""},
      {"modem, wrong code", writeGreeting(kWrongCode.letters()), ""},
      {"modem, no code", writeGreeting(""), ""},
      {"modem, the code in the clear", writeGreeting(kCode.letters()), ""},
      {"modem, broken greeting", std::string("\x1FRLC\xFF", 5), ""},
      // A sealed greeting answered, and its caller never confirming: let go in time.
      {"sealed, wrong code", seal::CallerExchange(kWrongCode.letters(), false).greeting(),
       std::string(seal::kSealedGreetingMark)},
      {"sealed, another side's message", std::string("\x1FRLS\0B", 6) + std::string(32, 'x'), ""},
      {"sealed, flags of another kind",
       "\x1FRLS\x02" + seal::CallerExchange(kCode.letters(), false).greeting().substr(5), ""},
      {"sealed, a return with nothing down", "\x1FRLT" + std::string(32, 'c'),
       std::string(seal::kBusyReply)},
  };
  int address = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each from an address of its own, so that no brake on guesses holds the next.
    const std::string from = "127.0.0." + std::to_string(address++);
    UniqueFd stranger = connectTo(modem.port, from.c_str());
    sendAll(stranger.get(), c.bytes);
    for (int i = 0; i < 5; ++i) modem.pollOnce();
    EXPECT_FALSE(rang(modem));
    // Whatever still waits to be understood is let go when its time is up.
    modem.now += hayes::CallTimes{}.gatePatience;
    std::string reply = modem.readToEnd(stranger.get());
    EXPECT_TRUE(reply.starts_with(c.replyStart)) << reply.substr(0, 40);
    if (c.replyStart.empty()) {
      EXPECT_TRUE(reply.empty() || reply.starts_with("HTTP/1.1 408")) << reply.substr(0, 40);
    }
    EXPECT_FALSE(rang(modem));
  }
  EXPECT_EQ(modem.transport.listeningPort(), modem.port);

  // The friend's modem runs the exchange on the code: it rings, and answering tells it so
  // before the first line byte.
  SealedCaller friendly(modem, modem.port);
  ASSERT_EQ(friendly.exchange(kCode.letters()), seal::CallerExchange::State::through);
  friendly.sendRecord(seal::RecordType::data, "\r");
  ASSERT_TRUE(modem.pollUntil([&] { return rang(modem); }));
  modem.transport.answer(modem.events.back().caller);
  ASSERT_TRUE(modem.pollUntil([&] { return modem.received == "\r"; }));
  modem.transport.send("\r");
  auto verdict = friendly.record();
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->type, seal::RecordType::accepted);
  EXPECT_EQ(friendly.lineBytes(1), "\r");
}

// Guesses from one address wait their turn, one a pause after the last wrong one; another
// address, the friend's, is not held up meanwhile.
TEST(HostileCallerTest, GuessesFromOneAddressAreSlowedDown) {
  Driver modem;
  modem.transport.expectCallCode(kCode);
  const char* guesser = "127.0.0.3";
  UniqueFd first = connectTo(modem.port, guesser), second = connectTo(modem.port, guesser);
  sendAll(first.get(), kWrongCode.letters() + "\r");
  ASSERT_TRUE(modem.pollUntil([&] { return ended(first.get()); }));
  sendAll(second.get(), kWrongCode.digits() + "\r\n");
  for (int i = 0; i < 10; ++i) modem.pollOnce();
  EXPECT_FALSE(ended(second.get())) << "a second guess was looked at at once";

  // The friend is heard at once, with the code typed as a terminal program does.
  UniqueFd terminal = connectTo(modem.port, "127.0.0.4");
  sendAll(terminal.get(), "\r\n" + kCode.letters() + "\r\nfirst bytes");
  ASSERT_TRUE(modem.pollUntil([&] { return rang(modem); }));
  modem.transport.refuse(modem.events.back().caller);
  modem.events.clear();

  modem.now += std::chrono::milliseconds(1000);  // the first pause is over
  ASSERT_TRUE(modem.pollUntil([&] { return ended(second.get()); }));
  // Now two wrong ones from the address: the right code from it waits two seconds more.
  UniqueFd late = connectTo(modem.port, guesser);
  sendAll(late.get(), kCode.letters() + "\r");
  for (int i = 0; i < 10; ++i) modem.pollOnce();
  EXPECT_FALSE(rang(modem));
  modem.now += std::chrono::milliseconds(2000);
  EXPECT_TRUE(modem.pollUntil([&] { return rang(modem); }));
}

}  // namespace
}  // namespace riverlink
