// Strangers who guess the call code, or churn connections, from thousands of IPv6 networks at
// once, against a waiting modem, and the friend who calls meanwhile. Run in a network of the
// test's own in which all of 2001:db8::/32 is this machine's (an AnyIP route on loopback), so
// that one process can call from any address of it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hayes/call_code.h"
#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "line/virtual_modem/seal/sealed_handshake.h"
#include "os/unique_fd.h"
#include "support/short_call_times.h"

namespace riverlink {
namespace {

using os::UniqueFd;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace seal = line::virtual_modem::seal;

// A non-blocking socket from `from`, which need not be an address of any interface.
UniqueFd socketFrom(const std::string& from) {
  UniqueFd socket(::socket(from.find(':') == std::string::npos ? AF_INET : AF_INET6,
                           SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  int one = 1;
  if (from.find(':') == std::string::npos) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    ::bind(socket.get(), reinterpret_cast<sockaddr*>(&source), sizeof source);
  } else {
    ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_FREEBIND, &one, sizeof one);
    sockaddr_in6 source{};
    source.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, from.c_str(), &source.sin6_addr);
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
      ADD_FAILURE() << "cannot call from " << from;
    }
  }
  return socket;
}

// Starts connecting `socket` to the modem's port on this machine.
void startConnect(int socket, int port) {
  sockaddr_storage to{};
  socklen_t length = 0;
  sockaddr_storage own{};
  socklen_t ownLength = sizeof own;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&own), &ownLength);
  if (own.ss_family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(to);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(to);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof v6;
  }
  ::connect(socket, reinterpret_cast<sockaddr*>(&to), length);
}

// The `i`th of many /64s: 2001:db8:N::/48 holds `per48` of them, each in a /56 of its own.
std::string ipv6Caller(int i, int per48, int first48 = 0x100) {
  char text[64];
  std::snprintf(text, sizeof text, "2001:db8:%x:%x::1", first48 + i / per48, (i % per48) << 8);
  return text;
}

// Strangers on `slots` connections at once, each from the next of the addresses, saying
// `bytes` as soon as it is connected and going after `lifetime` (with a reset) or when the modem
// ends it, then calling again from the next address.
class Strangers {
 public:
  Strangers(int port, int slots, std::function<std::string(int)> address, int addresses,
            std::function<std::string(int)> bytes, milliseconds lifetime)
      : port_(port),
        address_(std::move(address)),
        addresses_(addresses),
        bytes_(std::move(bytes)),
        lifetime_(lifetime),
        slots_(static_cast<std::size_t>(slots)),
        thread_([this] { run(); }) {}
  ~Strangers() { stop(); }
  // The strangers hang up, all of them: none left at the gate still to be looked at.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    slots_.clear();
  }
  std::atomic<int> calls{0};

 private:
  struct Slot {
    UniqueFd socket;
    Clock::time_point until;
    bool spoke = false;
    std::string bytesToSay;
  };
  void start(Slot& slot) {
    int n = next_++ % addresses_;
    slot.socket = socketFrom(address_(n));
    slot.until = Clock::now() + lifetime_;
    slot.spoke = false;
    slot.bytesToSay = bytes_(n);
    startConnect(slot.socket.get(), port_);
    ++calls;
  }
  void end(Slot& slot, bool cut) {
    if (cut) {
      linger reset{1, 0};
      ::setsockopt(slot.socket.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    start(slot);
  }
  void run() {
    for (auto& slot : slots_) start(slot);
    std::vector<pollfd> fds(slots_.size());
    while (!stop_) {
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        fds[i] = {slots_[i].socket.get(), static_cast<short>(slots_[i].spoke ? POLLIN : POLLOUT),
                  0};
      }
      ::poll(fds.data(), fds.size(), 10);
      auto now = Clock::now();
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (now >= slot.until) {
          end(slot, true);
        } else if (fds[i].revents & (POLLERR | POLLHUP)) {
          end(slot, false);
        } else if (!slot.spoke && (fds[i].revents & POLLOUT)) {
          slot.spoke = true;
          if (!slot.bytesToSay.empty()) {
            ::send(slot.socket.get(), slot.bytesToSay.data(), slot.bytesToSay.size(), MSG_NOSIGNAL);
          }
        } else if (fds[i].revents & POLLIN) {
          char chunk[256];
          ssize_t n = ::recv(slot.socket.get(), chunk, sizeof chunk, 0);
          if (n == 0 || (n < 0 && errno != EAGAIN))
            end(slot, false);  // the modem's reply is read and dropped
        }
      }
    }
  }

  int port_;
  std::function<std::string(int)> address_;
  int addresses_;
  std::function<std::string(int)> bytes_;
  milliseconds lifetime_;
  std::vector<Slot> slots_;
  int next_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The strangers and the modem's gate take many descriptors at once: as many as the system lets
// this process have, not the usual first 1024.
void allowManyDescriptors() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// A modem that waits for a call on a port of this network, with the tests' short call times.
struct WaitingModem {
  bool descriptors = (allowManyDescriptors(), true);
  int port = testing::freeTcpPort();
  testing::SerialSide side{std::make_unique<line::ModemLine>(line::ModemSettings{
      .answerPort = port, .portMapping = false, .times = testing::kShortCallTimes})};
  std::string code;
  WaitingModem() {
    side.send("ATS0=1\r");
    EXPECT_TRUE(side.waitFor("OK\r\n"));
    code = testing::callCodeOf(side);
    EXPECT_EQ(code.size(), 6u);
  }
};

// A terminal friend from `from`: connects, types the code and Enter at once, and is answered
// when the modem's serial side hears the carrier and its bytes reach the friend.
void expectTerminalFriendAnswered(WaitingModem& modem, const std::string& from) {
  UniqueFd friendly = socketFrom(from);
  startConnect(friendly.get(), modem.port);
  pollfd writable{friendly.get(), POLLOUT, 0};
  ASSERT_EQ(::poll(&writable, 1, 10'000), 1);
  const std::string line = modem.code + "\r";
  ASSERT_EQ(::send(friendly.get(), line.data(), line.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(line.size()));
  ASSERT_TRUE(modem.side.waitFor("CONNECT")) << "the friend was not answered";
  EXPECT_TRUE(testing::rowsSay(modem.side, "In a plain call, not encrypted"));
  modem.side.send("hello");
  std::string heard;
  for (int i = 0; i < 100 && heard.find("hello") == std::string::npos; ++i) {
    pollfd readable{friendly.get(), POLLIN, 0};
    ::poll(&readable, 1, 100);
    char chunk[64];
    ssize_t n = ::recv(friendly.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) heard.append(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(heard, "hello");
}

// Guesses from 6,000 /64s in 375 /48s: the brake holds each network, the guesses the wait takes
// spend its budget, and it makes a fresh code and says so; the friend given the new code gets in
// while the guessing goes on.
TEST(GuessingFloodTest, GuessesFrom6000NetworksSpendTheBudgetAndTheFriendGetsInWithTheNewCode) {
  WaitingModem modem;
  const std::string first = modem.code;
  Strangers flood(
      modem.port, 512, [](int i) { return ipv6Caller(i, 16); }, 6000,
      // Each a sealed exchange with a code of its own, as another modem would begin it: the
      // modem's answer lets the stranger test that one code, so it counts.
      [](int i) {
        return seal::CallerExchange(hayes::CallCode(static_cast<std::uint32_t>(i)).letters(), false)
            .greeting();
      },
      milliseconds(2000));
  ASSERT_TRUE(testing::rowsSay(modem.side, "Someone is guessing the call code"));
  ASSERT_TRUE(modem.side.waitUntil([&] { return flood.calls.load() >= 6000; }))
      << "the guesses came from " << flood.calls.load() << " /64s";
  // The guessing stops (while it goes on, it can spend each fresh code before the friend has
  // dialled it: strangers can keep the friend out, never get in), and the friend dials with the
  // code the rows give now, again with the newer one should the last guesses have spent that.
  flood.stop();
  testing::SerialSide dialler(testing::modem(testing::freeTcpPort()));
  bool through = false;
  for (int attempt = 0; attempt < 5 && !through; ++attempt) {
    std::string code = testing::callCodeOf(modem.side);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_NE(code, first);
    dialler.take();
    dialler.send("ATD[::1]:" + std::to_string(modem.port) + "/" + code + "\r");
    ASSERT_TRUE(dialler.waitUntil([&] {
      for (const char* result : {"CONNECT", "NO ANSWER", "NO CARRIER", "BUSY"}) {
        if (dialler.received().find(result) != std::string::npos) return true;
      }
      return false;
    })) << dialler.received();
    through = dialler.received().find("CONNECT") != std::string::npos;
  }
  EXPECT_TRUE(through) << "the friend did not get in: " << dialler.received();
  EXPECT_TRUE(testing::rowsSay(dialler, "In a sealed call"));
}

// Strangers from 300 /64s of one /48 connect and leave again and again, silent; the friend
// comes a second later from elsewhere and types the code at once: it keeps its place and is
// answered.
TEST(GuessingFloodTest, ATerminalFriendASecondLateBehindChurningNetworksIsAnswered) {
  WaitingModem modem;
  Strangers churn(
      modem.port, 600, [](int i) { return "2001:db8:77:" + std::to_string(i % 300) + "::1"; }, 300,
      [](int) { return std::string(); }, milliseconds(150));
  // The friend comes once the churn has gone on for a while: each place has turned over a few
  // times, about a second.
  ASSERT_TRUE(modem.side.waitUntil([&] { return churn.calls.load() >= 600 * 6; }));
  expectTerminalFriendAnswered(modem, "2001:db8:1234::5");
  churn.stop();
}

// Four guessers on the friend's own /64 guess without end; the friend's code waits behind the
// brake with theirs, and is looked at in its turn, not timed out.
TEST(GuessingFloodTest, AFriendSharingItsAddressWithFourGuessersIsAnswered) {
  WaitingModem modem;
  Strangers guessers(
      modem.port, 4, [](int i) { return "2001:db8:5:5::" + std::to_string(i + 1); }, 4,
      [](int i) { return hayes::CallCode(static_cast<std::uint32_t>(i)).letters() + "\r"; },
      milliseconds(60'000));
  // The first guess is looked at, and the brake holds the next.
  ASSERT_TRUE(modem.side.waitUntil([&] { return guessers.calls.load() >= 5; }));
  expectTerminalFriendAnswered(modem, "2001:db8:5:5::99");
  guessers.stop();
}

}  // namespace
}  // namespace riverlink
