#include "line/modem_test_support.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "line/modem_line.h"

namespace riverlink::testing {

namespace {
constexpr auto kPatience = std::chrono::seconds(30);  // only a failure waits it out
}

// The probe is bound as the modem binds, to every address, IPv6 and IPv4 (IPv4 alone where the
// host has no IPv6): a port that some other socket holds on any address, even one left waiting
// after a call from 127.0.0.17, is never offered. The probe stays bound, not listening, until
// the test program ends: the kernel then gives the port to no other program on the machine (no
// bind to port 0, no outgoing call), while the modem, which binds with SO_REUSEADDR as the probe
// does, may still listen on it.
int freeTcpPort() {
  static std::mutex mutex;
  static std::vector<int> reserved;  // closed only by the end of the program
  int on = 1, off = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_any;
    length = sizeof *v6;
  } else {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_ANY);
    length = sizeof *v4;
  }
  bool found = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
               ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
               ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (!found) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free TCP port");
  }
  std::lock_guard lock(mutex);
  reserved.push_back(fd);
  return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

std::unique_ptr<device::SerialLine> modem(int answerPort) {
  return std::make_unique<line::ModemLine>(
      line::ModemSettings{.answerPort = answerPort, .portMapping = false});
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

bool rowsSay(SerialSide& side, std::string_view text) {
  return side.waitUntil([&] {
    auto rows = side.calls().statusRows();
    return !rows.empty() && rows[0].find(text) != std::string::npos;
  });
}

}  // namespace riverlink::testing
