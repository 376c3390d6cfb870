// What strangers who guess the call code, or who go on sending after they are turned away, cost
// a waiting built-in modem: the CPU of its worker thread while
//   - guessers from 6,000 /64s of one /48 offer about 14,000 wrong codes a second (the modem's
//     greeting, one a connection), and
//   - 200 browsers asking for the page's call without a code go on sending after their 403,
//     each calling again a second after it is cut.
// Run in a network of its own in which all of 2001:db8::/32 is this machine's:
//   unshare -rn sh -c 'ip link set lo up && ip -6 route add local 2001:db8::/32 dev lo &&
//                      exec build-test/bin/guessing_bench [seconds]'
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hayes/call_code.h"
#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "line/virtual_modem/call/call_greeting.h"
#include "os/unique_fd.h"

namespace {

using namespace riverlink;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The CPU time the modem's worker thread ("modem") has used so far, in seconds.
double modemCpuSeconds() {
  DIR* tasks = ::opendir("/proc/self/task");
  double seconds = 0;
  while (dirent* entry = tasks ? ::readdir(tasks) : nullptr) {
    std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::string name;
    std::getline(std::ifstream(task + "/comm"), name);
    if (name != "modem") continue;
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15; ++i) {
      fields >> field;
      if (i == 14) user = std::stoull(field);
      if (i == 15) system = std::stoull(field);
    }
    seconds += static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  if (tasks) ::closedir(tasks);
  return seconds;
}

os::UniqueFd callFrom(const std::string& from, int port) {
  os::UniqueFd socket(::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  int one = 1;
  ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_FREEBIND, &one, sizeof one);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  ::inet_pton(AF_INET6, from.c_str(), &address.sin6_addr);
  ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(static_cast<std::uint16_t>(port));
  ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  return socket;
}

// Callers on `slots` connections at once, each from the next of `addresses`, that say
// `bytes(n)` once connected, then `more` whenever they can until the modem cuts them (or
// `lifetime` passes), and call again; at most `perSecond` new calls a second.
struct Callers {
  int port, slots, addresses, perSecond;
  std::function<std::string(int)> address, bytes;
  std::string more;
  milliseconds lifetime;
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};

  void run() {
    struct Slot {
      os::UniqueFd socket;
      Clock::time_point until;
      bool spoke = false, heardEnd = false;
    };
    std::vector<Slot> all(static_cast<std::size_t>(slots));
    int next = 0;
    auto start = Clock::now();
    auto begin = [&](Slot& slot) {
      int n = next++ % addresses;
      slot.socket = callFrom(address(n), port);
      slot.until = Clock::now() + lifetime;
      slot.spoke = false;
      slot.heardEnd = false;
      ++calls;
    };
    std::vector<pollfd> fds(all.size());
    char chunk[4096];
    while (!stop) {
      double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      long allowed = static_cast<long>(elapsed * perSecond);
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].socket && calls < allowed) begin(all[i]);
        short wanted = all[i].spoke ? (all[i].heardEnd ? 0 : POLLIN) : POLLOUT;
        if (all[i].spoke && !more.empty()) wanted |= POLLOUT;
        fds[i] = {all[i].socket ? all[i].socket.get() : -1, wanted, 0};
      }
      ::poll(fds.data(), fds.size(), 1);
      auto now = Clock::now();
      for (std::size_t i = 0; i < all.size(); ++i) {
        Slot& slot = all[i];
        if (!slot.socket) continue;
        short events = fds[i].revents;
        bool over =
            now >= slot.until || (events & POLLERR) || ((events & POLLHUP) && !slot.heardEnd);
        if (!over && (events & POLLIN)) {
          ssize_t n = ::recv(slot.socket.get(), chunk, sizeof chunk, 0);
          // One with more to say goes on saying it after the modem's end, until it is cut.
          slot.heardEnd = n == 0 && !more.empty();
          over = (n == 0 && more.empty()) || (n < 0 && errno != EAGAIN);
        }
        if (!over && (events & POLLOUT)) {
          const std::string& say = slot.spoke ? more : bytes(next);
          slot.spoke = true;
          over = ::send(slot.socket.get(), say.data(), say.size(), MSG_NOSIGNAL) < 0 &&
                 errno != EAGAIN;
        }
        if (over) {
          linger reset{1, 0};
          ::setsockopt(slot.socket.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
          slot.socket.reset();
        }
      }
    }
  }
};

// The modem's CPU, in % of a core, while `callers` call it for `seconds`.
double measure(Callers& callers, double seconds, long& calls) {
  std::thread flood([&] { callers.run(); });
  std::this_thread::sleep_for(milliseconds(1000));  // the flood's start is not measured
  double before = modemCpuSeconds();
  long callsBefore = callers.calls;
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  double used = modemCpuSeconds() - before;
  calls = static_cast<long>(static_cast<double>(callers.calls - callsBefore) / wall);
  callers.stop = true;
  flood.join();
  return 100 * used / wall;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::stod(argv[1]) : 10;
  rlimit descriptors{};  // a thousand callers at once, and the modem's gate
  ::getrlimit(RLIMIT_NOFILE, &descriptors);
  descriptors.rlim_cur = descriptors.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &descriptors);
  {
    int port = testing::freeTcpPort();
    testing::SerialSide modem(std::make_unique<line::ModemLine>(
        line::ModemSettings{.answerPort = port, .portMapping = false}));
    modem.send("ATS0=1\r");
    modem.waitFor("OK\r\n");
    Callers guessers{port,
                     1024,
                     6000,
                     14'000,
                     [](int i) {
                       char text[64];
                       std::snprintf(text, sizeof text, "2001:db8:48:%x::1", i);
                       return std::string(text);
                     },
                     [](int i) {
                       return line::virtual_modem::call::writeGreeting(
                           hayes::CallCode(static_cast<std::uint32_t>(i)).letters());
                     },
                     {},
                     milliseconds(500)};
    long rate = 0;
    double cpu = measure(guessers, seconds, rate);
    std::printf("guessers from 6000 /64s of one /48, %ld calls a second: modem CPU %.1f %%\n", rate,
                cpu);
  }
  {
    int port = testing::freeTcpPort();
    testing::SerialSide modem(std::make_unique<line::ModemLine>(
        line::ModemSettings{.answerPort = port, .portMapping = false}));
    modem.send("ATS0=1\r");
    modem.waitFor("OK\r\n");
    const std::string request =
        "GET /call HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // Each calls again about a second after it is cut, as a script in a loop would.
    Callers senders{port,
                    200,
                    200,
                    200,
                    [](int i) { return "2001:db8:" + std::to_string(i + 1) + "::1"; },
                    [&](int) { return request; },
                    std::string(16 * 1024, 'x'),
                    milliseconds(60'000)};
    long rate = 0;
    double cpu = measure(senders, seconds, rate);
    std::printf("200 refused senders that go on sending, %ld calls a second: modem CPU %.1f %%\n",
                rate, cpu);
  }
}
