#include "line/modem_test_support.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace riverlink::testing {

namespace {
constexpr auto kPatience = std::chrono::seconds(10);
}

int freeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool found = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  if (!found) throw std::runtime_error("no free TCP port on loopback");
  return ntohs(address.sin_port);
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
