// What strangers on the answer port can make the modem hold, and whom they can keep out: floods
// of silent callers from one address or many, a page call that sends pings and reads no pongs,
// browsers that ask for the largest file and never read it, and the page files kept once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "line/virtual_modem/call/call_greeting.h"
#include "line/virtual_modem/call/peer_address.h"
#include "line/virtual_modem/transport/answer_port.h"
#include "line/virtual_modem/transport/answer_port_driver.h"
#include "line/virtual_modem/transport/caller_gate.h"
#include "line/virtual_modem/web/page_folder.h"

namespace riverlink {
namespace {

using hayes::Millis;
using line::virtual_modem::transport::AnswerPort;
using line::virtual_modem::transport::CallerGate;
using line::virtual_modem::transport::TcpTransport;
using os::UniqueFd;
using Kind = hayes::TransportEvent::Kind;
using namespace riverlink::testing;

// True when the modem has ended this connection (what it sent before is not read).
bool endedByModem(int fd) {
  char chunk[4096];
  for (;;) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) continue;
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

// Closes with a reset, as a caller that vanishes does.
void reset(UniqueFd& socket) {
  linger cut{1, 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
  socket.reset();
}

std::string loopbackAddress(int n) {
  return "127.0.0." + std::to_string(n);
}

// The friend connects first and speaks only 5 s later, while strangers keep connecting and
// saying nothing: from one address, or from more addresses than the gate has places for.
TEST(AnswerPortLimitsTest, AFloodOfSilentCallersDoesNotKeepOutAFriendWhoSpeaksLate) {
  struct Flood {
    const char* name;
    int addresses, each;
  };
  const Flood floods[] = {{"500 from one address", 1, 500}, {"8 from each of 40 addresses", 40, 8}};
  for (const auto& flood : floods) {
    Driver modem;
    UniqueFd friendly = connectTo(modem.port, "127.0.0.1");
    std::vector<UniqueFd> strangers;
    const int total = flood.addresses * flood.each;
    for (int i = 0; i < total; ++i) {
      strangers.push_back(connectTo(modem.port, loopbackAddress(2 + i % flood.addresses).c_str()));
      modem.now = Millis(5000 * i / total);
      if (i % 16 == 15) modem.pollOnce();
    }
    // Every stranger has come to the gate, each address filling its places, the gate no more
    // than its own.
    const std::size_t expected = std::min<std::size_t>(
        CallerGate::kMaxWaiting,
        1 + flood.addresses * std::min<std::size_t>(flood.each, CallerGate::kWaitingPerAddress));
    ASSERT_TRUE(modem.pollUntil([&] { return modem.transport.holding().waiting == expected; }))
        << flood.name << ": " << modem.transport.holding().waiting << " waiting";
    for (int i = 0; i < 20; ++i) modem.pollOnce();
    EXPECT_EQ(modem.transport.holding().waiting, expected) << flood.name;
    EXPECT_FALSE(endedByModem(strangers.back().get())) << flood.name << ": the newest pushed out";
    EXPECT_TRUE(endedByModem(strangers.front().get())) << flood.name << ": the oldest kept";

    modem.now = Millis(5000);
    sendAll(friendly.get(), "\r");
    EXPECT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }))
        << flood.name << ": the friend was not heard";
  }
}

// What a call the modem answered can make it hold: a page that sends pings without end and
// reads none of the pongs. The modem stops reading it once its queue is full, so the pings
// wait in the page's own socket; when the page goes, so does what it held.
TEST(AnswerPortLimitsTest, APingFloodHoldsNoMoreThanTheCallsQueueAndAllOfItGoesWithTheCaller) {
  Driver modem;
  UniqueFd page = connectTo(modem.port);
  int small = 4096;  // the page reads nothing, and takes little before the modem must wait
  ::setsockopt(page.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sendAll(page.get(), upgradeRequest(modem.port) + clientFrame(kBinary, "\r"));
  ASSERT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }));
  modem.transport.answer(modem.events.back().caller);

  std::string pings;
  while (pings.size() < 64 * 1024) pings += clientFrame(kPing, std::string(125, 'p'));
  std::size_t sent = 0, peak = 0;
  for (int blocked = 0; blocked < 20 && sent < (64u << 20);) {
    ssize_t n = ::send(page.get(), pings.data(), pings.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      blocked = 0;
    } else {
      ++blocked;
    }
    modem.pollOnce();
    peak = std::max(peak, modem.transport.holding().bytes);
  }
  EXPECT_GT(sent, 4 * TcpTransport::kCallQueueLimit) << "the flood was not a flood";
  // The queue's cap, one read beyond it, and the string's spare room.
  EXPECT_LE(peak, 2 * (TcpTransport::kCallQueueLimit + 4096));

  reset(page);
  EXPECT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callEnded); }));
  modem.pollOnce();
  EXPECT_EQ(modem.transport.holding().connections, 0u);
  EXPECT_EQ(modem.transport.holding().bytes, 0u);
}

// Callers the modem is done with that go on sending: a page that breaks its call's framing (a
// ping torn in two, as a flood that sends again from the start after a short write makes it)
// and a browser told 403 (a plain call while a code is asked). Each is read for a little more,
// then cut, however fast it sends.
TEST(AnswerPortLimitsTest, ACallerTheModemIsDoneWithIsReadNoMoreThanALittleThenCut) {
  struct Case {
    const char* name;
    bool answered;   // the page's call is answered before it breaks its framing
    bool codeAsked;  // the wait asks for a code, which a plain page call cannot show
    std::function<std::string(int port)> first;
  };
  const Case cases[] = {
      {"a page that tears a ping", true, false,
       [&](int port) {
         return upgradeRequest(port, "", "/call") + clientFrame(kBinary, "\r") +
                clientFrame(kPing, std::string(125, 'p')).substr(0, 60) + clientFrame(kPing, "p");
       }},
      {"a browser told 403", false, true,
       [](int port) { return upgradeRequest(port, "", "/call"); }},
  };
  for (const auto& c : cases) {
    Driver modem;
    if (c.codeAsked) modem.transport.expectCallCode(hayes::CallCode(4242));
    UniqueFd caller = connectTo(modem.port);
    int small = 4096;  // what the caller's own socket holds does not count as read
    ::setsockopt(caller.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    sendAll(caller.get(), c.first(modem.port));
    if (c.answered) {
      ASSERT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); })) << c.name;
      modem.transport.answer(modem.events.back().caller);
    }
    const std::string junk(16 * 1024, 'x');
    std::size_t sent = 0;
    bool cut = false;
    for (int i = 0; i < 2000 && !cut; ++i) {
      ssize_t n = ::send(caller.get(), junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
      cut = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
      modem.pollOnce();
    }
    EXPECT_TRUE(cut) << c.name << ": still read after " << sent << " bytes";
    EXPECT_LT(sent, std::size_t{512} << 10) << c.name;
    EXPECT_TRUE(modem.pollUntil([&] { return modem.transport.holding().connections == 0; }))
        << c.name;
  }
}

// The process's resident memory, in bytes.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Two hundred browsers from 25 addresses ask for the largest file and read none of it; one
// more asks and vanishes at once, while the oldest answers are being cut for room. The file
// is held once, whoever is sent it; the answers on their way are capped per address and in
// all; and when the browsers go, so does everything held for them.
TEST(AnswerPortLimitsTest, UnreadDownloadsShareTheOneCopyOfTheFileAndAreCapped) {
  Driver modem;
  const std::string wasm(4 << 20, 'w');
  modem.page.write("riverlink.wasm", wasm);
  const std::size_t before = residentBytes();
  const std::string request = "GET /riverlink.wasm HTTP/1.1\r\nHost: h\r\n\r\n";
  std::vector<UniqueFd> browsers;
  for (int i = 0; i < 200; ++i) {
    browsers.push_back(connectTo(modem.port, loopbackAddress(2 + i % 25).c_str()));
    int small = 4096;
    ::setsockopt(browsers.back().get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sendAll(browsers.back().get(), request);
    if (i % 8 == 7) modem.pollOnce();
  }
  UniqueFd vanishing = connectTo(modem.port, "127.0.0.2");
  sendAll(vanishing.get(), request);
  reset(vanishing);
  ASSERT_TRUE(modem.pollUntil([&] {
    auto holding = modem.transport.holding();
    return holding.waiting == 0 && holding.replies > 0;
  }));
  for (int i = 0; i < 10; ++i) modem.pollOnce();
  auto holding = modem.transport.holding();
  EXPECT_LE(holding.replies, TcpTransport::kMaxReplies);
  EXPECT_LE(holding.bytes, TcpTransport::kMaxReplies * 1024) << "more than the answers' heads";
  // Copies of the file for each answer would be over a hundred megabytes.
  EXPECT_LT(residentBytes() - std::min(before, residentBytes()), std::size_t{48} << 20);

  for (auto& browser : browsers) reset(browser);
  EXPECT_TRUE(modem.pollUntil([&] { return modem.transport.holding().connections == 0; }));
  EXPECT_EQ(modem.transport.holding().bytes, 0u);
}

// Callers are counted by address: an IPv4 caller by its own, also when it comes through the
// IPv6 socket as a mapped address; an IPv6 caller by its /64, which one home network gets whole.
TEST(AnswerPortLimitsTest, CallersAreCountedByTheirAddressAndIPv6OnesByTheir64) {
  auto of = [](const char* text) {
    sockaddr_storage address{};
    if (std::string_view(text).find(':') == std::string_view::npos) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      v4.sin_family = AF_INET;
      ::inet_pton(AF_INET, text, &v4.sin_addr);
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
      v6.sin6_family = AF_INET6;
      ::inet_pton(AF_INET6, text, &v6.sin6_addr);
    }
    return line::virtual_modem::call::peerAddressOf(address);
  };
  struct Case {
    const char *a, *b;
    bool same;
  };
  const Case cases[] = {
      {"192.0.2.7", "::ffff:192.0.2.7", true},
      {"192.0.2.7", "192.0.2.8", false},
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::ffff:192.0.2.7", "::ffff:192.0.2.8", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(of(c.a) == of(c.b), c.same) << c.a << " and " << c.b;
  }
  EXPECT_EQ(of("::ffff:192.0.2.7").text(), "192.0.2.7");
  EXPECT_EQ(of("2001:db8:1:2::1").text(), "2001:db8:1:2::/64");
}

// A file is read once while it stays as it is, and again once it changes.
TEST(AnswerPortLimitsTest, APageFileIsReadOnceAndAgainWhenItChanges) {
  PageFolder folder;
  auto files = line::virtual_modem::web::pageFolder(folder.path);
  auto first = files("riverlink.js"), again = files("riverlink.js");
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->bytes, again->bytes) << "read again, not shared";
  folder.write("riverlink.js", "run(); run();");
  auto changed = files("riverlink.js");
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed->bytes, "run(); run();");
  EXPECT_NE(changed->version, first->version);
  EXPECT_EQ(*first->bytes, "run();") << "a reply on its way keeps the bytes it began with";
}

// While it lives, this process can open no descriptor: the soft limit is lowered to the lowest
// one free.
class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowestFree);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    lowered_ = lowestFree >= 0 && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool lowered() const { return lowered_; }

 private:
  rlimit saved_{};
  bool lowered_ = false;
};

// A caller waits in the backlog while the modem can open no descriptor for it: the port, which
// stays readable all that time, rests a moment instead of being polled at once again and again,
// and takes the caller once a descriptor is free.
TEST(AnswerPortLimitsTest, WithNoDescriptorLeftThePortRestsAndTakesTheCallerAfter) {
  Driver modem;
  modem.now = Millis{1000};
  UniqueFd caller = connectTo(modem.port);
  sendAll(caller.get(), line::virtual_modem::call::writeGreeting("any"));
  {
    NoFreeDescriptor none;
    ASSERT_TRUE(none.lowered());
    modem.pollOnce();  // the port is readable, and no descriptor comes for the caller
    std::vector<pollfd> fds;
    modem.transport.preparePoll(fds, modem.interest);
    EXPECT_TRUE(fds.empty()) << "the port is polled while it has nothing to give";
    EXPECT_EQ(modem.transport.nextDeadline(), modem.now + AnswerPort::kRestAfterExhaustion);
    // Still resting: nothing is polled, however often the loop comes round.
    modem.now += AnswerPort::kRestAfterExhaustion - Millis{1};
    modem.pollOnce();
    fds.clear();
    modem.transport.preparePoll(fds, modem.interest);
    EXPECT_TRUE(fds.empty());
  }
  modem.now += Millis{1};
  EXPECT_TRUE(modem.pollUntil([&] { return modem.hasEvent(Kind::callerArrived); }));
  EXPECT_EQ(modem.transport.nextDeadline(), std::nullopt) << "a rest that ended is waited for";
}

}  // namespace
}  // namespace riverlink
