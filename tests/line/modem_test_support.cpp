#include "line/modem_test_support.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace riverlink::testing {

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

// Whether a listener on all addresses, as the modem's, could have `port` now.
bool portFree(int port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int both = 0;
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &both, sizeof both);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_any;
  address.sin6_port = htons(static_cast<std::uint16_t>(port));
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

// The lowest port the system takes for the near end of outgoing connections.
int firstEphemeralPort() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 32768;
  range >> low;
  return low;
}

}  // namespace

// Below the ports the system gives outgoing connections: the connections of other tests that
// run meanwhile (floods of hundreds of them) can then never take the port before the test
// listens on it.
int freeTcpPort() {
  const int high = std::min(firstEphemeralPort(), 65536) - 1;
  const int low = std::min(10'000, high / 2);
  std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> ports(low, high);
  for (int attempt = 0; attempt < 200; ++attempt) {
    int port = ports(pick);
    if (portFree(port)) return port;
  }
  throw std::runtime_error("no free TCP port on loopback");
}

SerialSide::SerialSide(std::unique_ptr<device::SerialLine> line) : line_(std::move(line)) {
  line_->open();
  line_->setWakeup([this] {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_.notify_all();
  });
}

SerialSide::~SerialSide() {
  line_->setWakeup({});
}

void SerialSide::send(std::string_view bytes) {
  auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
    std::size_t n = line_->transmit(std::span(data + sent, bytes.size() - sent));
    sent += n;
    if (n == 0) {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void SerialSide::pump() {
  std::uint8_t chunk[4096];
  for (std::size_t n; (n = line_->receive(chunk)) > 0;) {
    received_.append(reinterpret_cast<const char*>(chunk), n);
  }
}

bool SerialSide::waitUntil(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    pump();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A wake-up that came since the pump is not missed: it left the flag set.
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return woken_; });
    woken_ = false;
  }
}

bool SerialSide::waitFor(std::string_view text) {
  return waitUntil([&] { return received_.find(text) != std::string::npos; });
}

std::string SerialSide::take() {
  pump();
  return std::exchange(received_, {});
}

std::string callCodeOf(SerialSide& answerer) {
  answerer.take();
  answerer.send("ATI8\r");
  if (!answerer.waitFor("OK\r\n")) return {};
  std::string report = answerer.take();
  std::smatch found;
  if (!std::regex_search(report, found, std::regex(R"(:[0-9]+/([A-Z0-9]{6}))"))) return {};
  return found[1];
}

}  // namespace riverlink::testing
