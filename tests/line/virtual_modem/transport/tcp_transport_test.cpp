// The modem's network against plain sockets on loopback: dialling, answering, refusing, the
// callers that never speak, the bytes of a call and its end.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "line/modem_test_support.h"
#include "line/virtual_modem/transport/tcp_transport.h"
#include "support/loopback_listener.h"

namespace riverlink {
namespace {

using hayes::Millis;
using hayes::TransportEvent;
using line::virtual_modem::transport::TcpTransport;
using os::UniqueFd;
using Kind = TransportEvent::Kind;

using testing::connectToLoopback;
using testing::loopbackAddress;
using testing::patientSocket;

// Everything a socket sends until it ends the connection.
std::string readToEnd(int fd) {
  std::string bytes;
  char chunk[4096];
  for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) bytes.append(chunk, n);
  return bytes;
}

// True when the far side ended the connection with nothing more said.
bool letGo(int fd) {
  char byte;
  ssize_t n = ::recv(fd, &byte, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// A name server on loopback UDP. Silent, it takes the queries and never answers, as a name
// server that is far away or gone. Answering, it knows one name, at 127.0.0.1, and no other.
class FakeNameServer {
 public:
  enum class Mode { silent, answering };
  explicit FakeNameServer(Mode mode, std::string known = "peer.riverlink.test")
      : known_(std::move(known)) {
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot bind a UDP socket on loopback";
    }
    port_ = ntohs(address.sin_port);
    if (mode == Mode::answering) thread_ = std::thread([this] { serve(); });
  }
  ~FakeNameServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // True when a query has come in (a silent server still has it queued).
  bool asked() {
    char byte;
    return ::recv(socket_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{socket_.get(), POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      unsigned char query[512];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      ssize_t n = ::recvfrom(socket_.get(), query, sizeof query, 0,
                             reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 12) continue;
      std::string reply = answer(std::string(reinterpret_cast<char*>(query), n));
      ::sendto(socket_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
               length);
    }
  }
  // The reply to one query: the header and question sent back, with 127.0.0.1 for an address
  // query for the known name, no address for its other queries, and "no such name" otherwise.
  std::string answer(std::string query) {
    std::size_t at = 12;
    std::string name;
    while (at < query.size() && query[at] != 0) {
      std::size_t label = static_cast<unsigned char>(query[at]);
      if (!name.empty()) name += '.';
      name += query.substr(at + 1, label);
      at += label + 1;
    }
    std::size_t questionEnd = at + 5;  // the name's end, its type and its class
    if (questionEnd > query.size()) return {};
    bool known = name == known_;
    bool addressQuery = query[at + 1] == 0 && query[at + 2] == 1;
    bool answered = known && addressQuery;
    std::string reply = query.substr(0, questionEnd);
    reply[2] = static_cast<char>(0x81);                 // a response, recursion asked
    reply[3] = static_cast<char>(known ? 0x80 : 0x83);  // recursion available; no such name
    reply[6] = 0;
    reply[7] = answered ? 1 : 0;
    reply[8] = reply[9] = reply[10] = reply[11] = 0;
    if (answered) {
      const char record[] = {'\xc0', 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
      reply.append(record, sizeof record);
    }
    return reply;
  }

  UniqueFd socket_{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  int port_ = 0;
  std::string known_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The threads this process has now.
int threadCount() {
  auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<int>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// Runs the transport's poll loop as the modem's worker would.
struct Driver {
  explicit Driver(std::string nameServers = {}) : transport({}, std::move(nameServers)) {}
  TcpTransport transport;
  std::string received;
  Millis now{0};

  // The next event, waiting at most a few seconds for it.
  std::optional<TransportEvent> nextEvent(
      TcpTransport::CallInterest interest = TcpTransport::CallInterest::read) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      auto events = transport.takeEvents();
      if (!events.empty()) return events.front();
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      pollOnce(interest);
    }
  }
  void pollOnce(TcpTransport::CallInterest interest = TcpTransport::CallInterest::read) {
    std::vector<pollfd> fds;
    transport.preparePoll(fds, interest);
    ::poll(fds.data(), fds.size(), 50);
    transport.servicePoll(fds, now, 1 << 16, received);
  }
  // The next event, which must be of `kind`.
  TransportEvent expect(Kind kind) {
    auto event = nextEvent();
    EXPECT_TRUE(event) << "no event";
    if (!event) return {kind, -1};
    EXPECT_EQ(event->kind, kind);
    return *event;
  }
  void dialTo(int port) {
    transport.dial("127.0.0.1", port);
    expect(Kind::dialConnected);
  }
  bool receiveUntil(std::size_t size) {
    for (int i = 0; i < 200 && received.size() < size; ++i) pollOnce();
    return received.size() >= size;
  }
};

TEST(TcpTransportTest, ADialCarriesBytesBothWaysAndTheHangUpDeliversTheLastOnes) {
  testing::LoopbackListener far;
  Driver modem;
  modem.dialTo(far.port());
  UniqueFd peer = far.accept();

  std::string bytes;
  for (int value = 255; value >= 0; --value) bytes += static_cast<char>(value);
  ASSERT_EQ(::send(peer.get(), bytes.data(), bytes.size(), 0), 256);
  ASSERT_TRUE(modem.receiveUntil(256));
  EXPECT_EQ(modem.received, bytes);

  modem.transport.send(bytes);
  modem.transport.send("bye");
  modem.transport.hangUp();
  EXPECT_EQ(readToEnd(peer.get()), bytes + "bye");
}

TEST(TcpTransportTest, ANameIsLookedUpByTheNameServerWithoutWaiting) {
  testing::LoopbackListener far;
  FakeNameServer names(FakeNameServer::Mode::answering);
  Driver modem(names.address());
  modem.transport.dial("peer.riverlink.test", far.port());
  modem.expect(Kind::dialConnected);
}

// localhost is in the hosts file, and the literals need no look-up: the name server, which
// never answers, is not waited for.
TEST(TcpTransportTest, LocalhostAndLiteralAddressesNeedNoNameServer) {
  FakeNameServer silent(FakeNameServer::Mode::silent);
  testing::LoopbackListener far;
  for (std::string host : {"localhost", "127.0.0.1", "127.1"}) {
    Driver modem(silent.address());
    modem.transport.dial(host, far.port());
    modem.expect(Kind::dialConnected);
    UniqueFd peer = far.accept();
  }
  // An IPv6 literal, dialled to a modem's own listener, which takes IPv6 callers.
  Driver answerer;
  ASSERT_EQ(answerer.transport.listen(0), std::nullopt);
  const int port = *answerer.transport.listeningPort();
  Driver modem(silent.address());
  modem.transport.dial("::1", port);
  auto event = modem.nextEvent();
  ASSERT_TRUE(event);
  if (event->kind == Kind::dialFailed) GTEST_SKIP() << "no IPv6 loopback here";
  EXPECT_EQ(event->kind, Kind::dialConnected);
  EXPECT_FALSE(silent.asked());
}

TEST(TcpTransportTest, AnUnknownNameFails) {
  FakeNameServer names(FakeNameServer::Mode::answering);
  Driver modem(names.address());
  modem.transport.dial("no-such-host.riverlink.test", 2400);
  modem.expect(Kind::dialFailed);
}

// A name server that never answers holds up nothing: the look-up runs on no thread, a cancel
// abandons it, and the end of the modem does not wait for it.
TEST(TcpTransportTest, ADialCancelledDuringASlowLookUpLeavesNothingBehind) {
  FakeNameServer silent(FakeNameServer::Mode::silent);
  int threadsBefore = threadCount();
  auto finished = std::async(std::launch::async, [&] {
    {
      Driver modem(silent.address());
      modem.transport.dial("slow.riverlink.test", 2400);
      for (int i = 0; i < 100 && !silent.asked(); ++i) modem.pollOnce();
      EXPECT_TRUE(silent.asked()) << "the look-up never reached the name server";
      EXPECT_TRUE(modem.transport.nextDeadline()) << "the look-up's retry is not timed";
      modem.transport.cancelDial();
      modem.pollOnce();
      EXPECT_TRUE(modem.transport.takeEvents().empty());

      modem.transport.dial("slow.riverlink.test", 2400);  // and one the end of the modem cuts
      modem.pollOnce();
    }
    return threadCount();
  });
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(finished.get(), threadsBefore + 1) << "only the test's own thread, no look-up";
}

TEST(TcpTransportTest, ADialCancelledBeforeItsConnectIsReportedEndsThatConnection) {
  testing::LoopbackListener far;
  Driver modem;
  modem.transport.dial("127.0.0.1", far.port());
  UniqueFd peer = far.accept();
  timeval patience{5, 0};
  ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  for (int i = 0; i < 3; ++i) modem.pollOnce();  // connected, but nobody has taken the news
  modem.transport.cancelDial();
  EXPECT_TRUE(modem.transport.takeEvents().empty());
  char byte;
  EXPECT_EQ(::recv(peer.get(), &byte, 1, 0), 0) << "the far side is left holding a call";
}

TEST(TcpTransportTest, ADialToAClosedPortFails) {
  Driver modem;
  modem.transport.dial("127.0.0.1", testing::freeTcpPort());
  modem.expect(Kind::dialFailed);
}

TEST(TcpTransportTest, TheFarSideHangingUpEndsTheCallAfterItsLastBytes) {
  testing::LoopbackListener far;
  Driver modem;
  modem.dialTo(far.port());
  {
    UniqueFd peer = far.accept();
    ::send(peer.get(), "last", 4, 0);
  }
  modem.expect(Kind::callEnded);
  EXPECT_EQ(modem.received, "last");
}

TEST(TcpTransportTest, CallersAreHeldUntilAnsweredOrRefused) {
  Driver modem;
  ASSERT_EQ(modem.transport.listen(0), std::nullopt);  // a port the system chooses
  const int port = *modem.transport.listeningPort();

  UniqueFd first = patientSocket(), second = patientSocket(), third = patientSocket();
  ASSERT_EQ(connectToLoopback(first.get(), port), 0);
  ::send(first.get(), "\r", 1, 0);  // what a Riverlink peer says first
  auto arrived = modem.expect(Kind::callerArrived);
  ::send(first.get(), "early", 5, 0);  // waits in the socket until the answer
  ASSERT_EQ(connectToLoopback(second.get(), port), 0);
  ::send(second.get(), "x", 1, 0);
  auto another = modem.expect(Kind::callerArrived);

  modem.transport.refuse(another.caller);
  EXPECT_EQ(readToEnd(second.get()), "");
  modem.transport.stopListening();
  // The port stays open while the first caller waits, and turns away one that speaks now.
  ASSERT_EQ(connectToLoopback(third.get(), port), 0);
  ::send(third.get(), "\r", 1, 0);
  for (int i = 0; i < 5; ++i) modem.pollOnce();
  EXPECT_TRUE(letGo(third.get()));
  EXPECT_TRUE(modem.transport.takeEvents().empty());

  modem.transport.answer(arrived.caller);
  ASSERT_TRUE(modem.receiveUntil(6));
  EXPECT_EQ(modem.received, "\rearly") << "the first bytes are the call's first bytes";

  // After the call the port stays a minute (a reloaded page gets its files), then closes.
  modem.transport.hangUp();
  modem.pollOnce();
  EXPECT_EQ(modem.transport.listeningPort(), port);
  modem.now = Millis(60'001);
  modem.pollOnce();
  EXPECT_FALSE(modem.transport.listeningPort());
  UniqueFd late = patientSocket();
  EXPECT_EQ(connectToLoopback(late.get(), port), ECONNREFUSED);
}

// Port scanners: one connects and leaves, another connects and says nothing, a third speaks
// and hangs up at once. None of them rings; the friend who speaks behind them does, while the
// silent one is still connected, and the port stays open all the while.
TEST(TcpTransportTest, OnlyACallerThatSpeaksIsOfferedAndTheSilentAreDroppedInTime) {
  Driver modem;
  ASSERT_EQ(modem.transport.listen(0), std::nullopt);  // a port the system chooses
  const int port = *modem.transport.listeningPort();
  UniqueFd silent = patientSocket(), leaver = patientSocket(), prober = patientSocket();
  ASSERT_EQ(connectToLoopback(silent.get(), port), 0);
  ASSERT_EQ(connectToLoopback(leaver.get(), port), 0);
  leaver.reset();
  ASSERT_EQ(connectToLoopback(prober.get(), port), 0);
  ::send(prober.get(), "probe\r\n", 7, 0);
  ::shutdown(prober.get(), SHUT_WR);
  for (int i = 0; i < 10; ++i) modem.pollOnce();
  EXPECT_TRUE(letGo(prober.get()));
  EXPECT_TRUE(modem.transport.takeEvents().empty()) << "a stranger rang";
  EXPECT_EQ(modem.transport.listeningPort(), port);

  UniqueFd friendly = patientSocket();
  ASSERT_EQ(connectToLoopback(friendly.get(), port), 0);
  std::string first = "\r";
  for (int value = 0; value < 256; ++value) first += static_cast<char>(value);
  ::send(friendly.get(), first.data(), first.size(), 0);
  auto arrived = modem.expect(Kind::callerArrived);
  modem.transport.answer(arrived.caller);
  ::send(friendly.get(), "next", 4, 0);
  ASSERT_TRUE(modem.receiveUntil(first.size() + 4));
  EXPECT_EQ(modem.received, first + "next");

  // The silent caller's time runs out: it is let go, without a ring.
  EXPECT_TRUE(modem.transport.nextDeadline());
  modem.now = line::virtual_modem::transport::CallerGate::kPatience;
  modem.pollOnce();
  EXPECT_TRUE(letGo(silent.get()));
  EXPECT_TRUE(modem.transport.takeEvents().empty());
}

// A flood of silent callers from one address pushes out its own oldest, so a speaking caller
// always gets in.
TEST(TcpTransportTest, ManySilentCallersCannotKeepOutOneThatSpeaks) {
  Driver modem;
  ASSERT_EQ(modem.transport.listen(0), std::nullopt);  // a port the system chooses
  const int port = *modem.transport.listeningPort();
  std::vector<UniqueFd> silent;
  for (std::size_t i = 0; i < line::virtual_modem::transport::CallerGate::kWaitingPerAddress + 8;
       ++i) {
    silent.push_back(patientSocket());
    ASSERT_EQ(connectToLoopback(silent.back().get(), port), 0);
    modem.pollOnce();
  }
  UniqueFd friendly = patientSocket();
  ASSERT_EQ(connectToLoopback(friendly.get(), port), 0);
  ::send(friendly.get(), "\r", 1, 0);
  auto arrived = modem.expect(Kind::callerArrived);
  EXPECT_TRUE(letGo(silent.front().get())) << "the oldest was not let go";
  // Nor do callers at the gate keep the port open once the modem stops waiting.
  modem.transport.refuse(arrived.caller);
  modem.transport.stopListening();
  UniqueFd late = patientSocket();
  EXPECT_EQ(connectToLoopback(late.get(), port), ECONNREFUSED);
}

TEST(TcpTransportTest, ACallerThatLeavesBeforeTheAnswerIsReported) {
  Driver modem;
  ASSERT_EQ(modem.transport.listen(0), std::nullopt);  // a port the system chooses
  const int port = *modem.transport.listeningPort();
  UniqueFd caller = patientSocket();
  ASSERT_EQ(connectToLoopback(caller.get(), port), 0);
  ::send(caller.get(), "x", 1, 0);
  auto arrived = modem.expect(Kind::callerArrived);
  ::send(caller.get(), "y", 1, 0);  // unread bytes do not hide the hang-up
  caller.reset();
  auto left = modem.expect(Kind::callerLeft);
  EXPECT_EQ(left.caller, arrived.caller);
  modem.transport.answer(arrived.caller);  // too late: the call ends at once
  modem.expect(Kind::callEnded);
}

TEST(TcpTransportTest, TheListenerTakesIPv6CallersToo) {
  UniqueFd caller(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  Driver modem;
  ASSERT_EQ(modem.transport.listen(0), std::nullopt);  // a port the system chooses
  const int port = *modem.transport.listeningPort();
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(static_cast<std::uint16_t>(port));
  if (!caller ||
      ::connect(caller.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  ::send(caller.get(), "\r", 1, 0);
  modem.expect(Kind::callerArrived);
}

TEST(TcpTransportTest, TheEndOfTheModemEndsItsCallInOrder) {
  testing::LoopbackListener far;
  UniqueFd peer;
  {
    Driver modem;
    modem.dialTo(far.port());
    peer = far.accept();
    ::send(peer.get(), "unread", 6, 0);
    modem.pollOnce(TcpTransport::CallInterest::hold);
    modem.transport.send("last words");
  }
  std::string bytes;
  char chunk[64];
  ssize_t n;
  while ((n = ::recv(peer.get(), chunk, sizeof chunk, 0)) > 0) bytes.append(chunk, n);
  EXPECT_EQ(bytes, "last words");
  EXPECT_EQ(n, 0) << "a reset instead of an orderly end";
}

TEST(TcpTransportTest, APortInUseIsRefusedWithAReason) {
  Driver first, second;
  ASSERT_EQ(first.transport.listen(0), std::nullopt);
  const int port = *first.transport.listeningPort();
  auto reason = second.transport.listen(port);
  ASSERT_TRUE(reason);
  EXPECT_NE(reason->find(std::to_string(port)), std::string::npos);
  EXPECT_NE(reason->find("in use"), std::string::npos);
}

}  // namespace
}  // namespace riverlink
