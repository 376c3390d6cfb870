#include "line/virtual_modem/transport/tcp_dialler.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace riverlink::line::virtual_modem::transport {

namespace {

// A far side whose network vanished is noticed within about half a minute: probes after 10 s of
// silence, every 5 s, given up after 4; unacknowledged data is given up after 30 s.
constexpr int kKeepIdleSeconds = 10, kKeepIntervalSeconds = 5, kKeepCount = 4;
constexpr unsigned kUserTimeoutMs = 30'000;
// What the network may hold for the game beyond the modem's own queue. A line carries 240 bytes
// a second, so a few kilobytes are plenty; a peer that floods the call is held back by its own
// full send buffer instead of leaving the game seconds behind what was sent.
constexpr int kReceiveBufferBytes = 8192;

void setOption(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof value);
}

// A numeric address, which needs no look-up; nothing for a name.
SocketAddresses numericAddress(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  SocketAddresses addresses;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return addresses;
  }
  for (auto* entry = found; entry; entry = entry->ai_next) {
    auto* bytes = reinterpret_cast<const char*>(entry->ai_addr);
    addresses.emplace_back(std::vector<char>(bytes, bytes + entry->ai_addrlen), entry->ai_family);
  }
  ::freeaddrinfo(found);
  return addresses;
}

}  // namespace

void limitReceiveBuffer(int fd) {
  setOption(fd, SOL_SOCKET, SO_RCVBUF, kReceiveBufferBytes);
}

void configureCall(int fd) {
  setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);  // a move's bytes go at once, not batched
  setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds);
  setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds);
  setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepCount);
  unsigned timeout = kUserTimeoutMs;
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
}

void TcpDialler::dial(const std::string& host, int port) {
  cancel();
  addresses_ = numericAddress(host, port);
  lastConnectError_ = 0;
  triedIpv4_ = triedIpv6_ = false;
  if (!addresses_.empty()) {
    nextAddress_ = 0;
    return startConnect();
  }
  lookup_ = std::make_unique<NameLookup>(host, port, nameServers_);
  if (lookup_->done()) lookedUp();  // a name from the hosts file, or no look-up to be had
}

void TcpDialler::cancel() {
  lookup_.reset();  // abandoned at once: its queries are simply no longer listened for
  connecting_.reset();
  addresses_.clear();
  outcome_.reset();
}

void TcpDialler::lookedUp() {
  if (!lookup_->failure().empty() && log_) log_(lookup_->failure());
  addresses_ = lookup_->takeAddresses();
  lookup_.reset();
  nextAddress_ = 0;
  startConnect();  // none found: the dial fails
}

void TcpDialler::startConnect() {
  while (nextAddress_ < addresses_.size()) {
    auto& [address, family] = addresses_[nextAddress_];
    (family == AF_INET6 ? triedIpv6_ : triedIpv4_) = true;
    os::UniqueFd socket(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket) {
      configureCall(socket.get());
      limitReceiveBuffer(socket.get());  // before the connect, which settles the window
      int status = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(address.data()),
                             static_cast<socklen_t>(address.size()));
      if (status == 0) {
        addresses_.clear();
        outcome_ = Outcome{std::move(socket)};
        return;
      }
      if (errno == EINPROGRESS) {
        connecting_ = std::move(socket);
        return;
      }
    }
    lastConnectError_ = errno;
    ++nextAddress_;
  }
  // No address at all: the name was not found.
  hayes::DialFailure failure = addresses_.empty()                  ? hayes::DialFailure::unknownHost
                               : lastConnectError_ == ECONNREFUSED ? hayes::DialFailure::refused
                               : lastConnectError_ == ETIMEDOUT    ? hayes::DialFailure::timedOut
                                                                   : hayes::DialFailure::noAnswer;
  addresses_.clear();
  outcome_ = Outcome{os::UniqueFd(), failure, triedIpv4_, triedIpv6_};
}

void TcpDialler::finishConnect() {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(connecting_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error == 0) {
    addresses_.clear();
    outcome_ = Outcome{std::move(connecting_)};
    return;
  }
  lastConnectError_ = error;
  connecting_.reset();
  ++nextAddress_;
  startConnect();
}

void TcpDialler::preparePoll(std::vector<pollfd>& fds) {
  firstFd_ = fds.size();
  watchingConnect_ = static_cast<bool>(connecting_);
  if (connecting_) fds.push_back({connecting_.get(), POLLOUT, 0});
  if (lookup_) lookup_->preparePoll(fds);
  fdCount_ = fds.size() - firstFd_;
}

void TcpDialler::servicePoll(std::span<const pollfd> fds) {
  std::size_t end = std::min(fds.size(), firstFd_ + fdCount_);
  std::size_t k = firstFd_;
  if (watchingConnect_ && k < end) {
    if (fds[k].revents != 0 && connecting_ && connecting_.get() == fds[k].fd) finishConnect();
    ++k;
  }
  for (; k < end && lookup_; ++k) {
    if (fds[k].revents != 0) lookup_->service(fds[k]);
  }
  fdCount_ = 0;
  if (lookup_) {
    lookup_->serviceTimeouts();
    if (lookup_->done()) lookedUp();
  }
}

std::optional<std::chrono::milliseconds> TcpDialler::timeLeft() const {
  return lookup_ ? lookup_->timeLeft() : std::nullopt;
}

}  // namespace riverlink::line::virtual_modem::transport
