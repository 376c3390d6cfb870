// A relay on loopback between a dialling modem and a waiting one that counts the bytes of the
// call on the wire (both ways, TCP payload only). One connection, on a thread of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace riverlink::bench {

class ByteCountingRelay {
 public:
  explicit ByteCountingRelay(int targetPort) : targetPort_(targetPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("the relay has no port");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ByteCountingRelay() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::size_t bytes() const { return bytes_; }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  void run() {
    pollfd waiting{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&waiting, 1, 50) <= 0) {
    }
    if (stop_) return;
    int caller = ::accept(listener_, nullptr, nullptr);
    int target = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(targetPort_);
    if (caller < 0 || ::connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address)) {
      ::close(caller);
      ::close(target);
      return;
    }
    pollfd ends[2] = {{caller, POLLIN, 0}, {target, POLLIN, 0}};
    char chunk[65536];
    while (!stop_) {
      if (::poll(ends, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(ends[i].fd, chunk, sizeof chunk, 0);
        if (n <= 0) stop_ = true;
        if (n <= 0) break;
        bytes_ += static_cast<std::size_t>(n);
        for (ssize_t sent = 0; sent < n;) {
          ssize_t m = ::send(ends[1 - i].fd, chunk + sent, static_cast<std::size_t>(n - sent),
                             MSG_NOSIGNAL);
          if (m <= 0) break;
          sent += m;
        }
      }
    }
    ::close(caller);
    ::close(target);
  }

  int targetPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> bytes_{0};
  std::thread thread_;
};

}  // namespace riverlink::bench
