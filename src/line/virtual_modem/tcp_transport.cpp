#include "line/virtual_modem/tcp_transport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace riverlink::line::virtual_modem {

namespace {

// A far side whose network vanished is noticed within about half a minute: probes after 10 s of
// silence, every 5 s, given up after 4; unacknowledged data is given up after 30 s.
constexpr int kKeepIdleSeconds = 10, kKeepIntervalSeconds = 5, kKeepCount = 4;
constexpr unsigned kUserTimeoutMs = 30'000;
// How long a hung-up call may take to hand over its last bytes before it is cut.
constexpr Millis kClosingLimit{5000};
constexpr int kListenBacklog = 4;
// What the network may hold for the game beyond the modem's own queue. A line carries 240 bytes
// a second, so a few kilobytes are plenty; a peer that floods the call is held back by its own
// full send buffer instead of leaving the game seconds behind what was sent.
constexpr int kReceiveBufferBytes = 8192;
constexpr int kAcceptsPerPoll = 16;
// How long an answer to a browser may take to go out, and how many may be on their way at
// once; beyond that the oldest is cut, so a flood of slow readers holds little.
constexpr Millis kReplyLimit{60'000};
constexpr std::size_t kMaxReplies = 16;
// How long the answer port goes on serving the page after a call it took has ended: long
// enough for the page reloaded in that call to come back.
constexpr Millis kServeAfterCall{60'000};

void setOption(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof value);
}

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

bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

TcpTransport::TcpTransport(std::function<void(const std::string&)> log, std::string nameServers,
                           PageFiles pages)
    : log_(std::move(log)), gate_(std::move(pages)), nameServers_(std::move(nameServers)) {}

// The end of the modem ends its call: the far side gets an orderly end after the last bytes,
// not a reset that could throw away what it has not read yet. So what came in unread is taken
// first, since closing a socket with unread bytes resets it.
TcpTransport::~TcpTransport() {
  if (call_ && webCall_) {
    webCall_->close();
    outgoing_ += webCall_->takeOutput();
  }
  if (call_ && !outgoing_.empty()) {
    ::send(call_.get(), outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  std::vector<int> ends;
  if (call_) ends.push_back(call_.get());
  for (auto& entry : closing_) ends.push_back(entry.socket.get());
  for (int fd : ends) {
    ::shutdown(fd, SHUT_WR);
    char chunk[4096];
    for (int i = 0; i < 64 && ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0; ++i) {
      // a peer that keeps sending cannot hold up the end of the program
    }
  }
}

// Dialling ---------------------------------------------------------------------------------------

void TcpTransport::dial(const std::string& host, int port) {
  cancelDial();
  addresses_ = numericAddress(host, port);
  lastConnectError_ = 0;
  if (!addresses_.empty()) {
    nextAddress_ = 0;
    return startConnect();
  }
  lookup_ = std::make_unique<NameLookup>(host, port, nameServers_);
  if (lookup_->done()) lookedUp();  // a name from the hosts file, or no look-up to be had
}

void TcpTransport::lookedUp() {
  if (!lookup_->failure().empty() && log_) log_(lookup_->failure());
  addresses_ = lookup_->takeAddresses();
  lookup_.reset();
  nextAddress_ = 0;
  startConnect();  // none found: the dial fails
}

void TcpTransport::cancelDial() {
  lookup_.reset();  // abandoned at once: its queries are simply no longer listened for
  connecting_.reset();
  addresses_.clear();
  // A dial that got through but was not yet reported is cut off too.
  auto outcome = [](TransportEvent::Kind kind) {
    return [kind](const TransportEvent& event) { return event.kind == kind; };
  };
  if (std::erase_if(events_, outcome(TransportEvent::Kind::dialConnected))) call_.reset();
  std::erase_if(events_, outcome(TransportEvent::Kind::dialFailed));
}

void TcpTransport::startConnect() {
  while (nextAddress_ < addresses_.size()) {
    auto& [address, family] = addresses_[nextAddress_];
    UniqueFd socket(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket) {
      configureCall(socket.get());
      limitReceiveBuffer(socket.get());  // before the connect, which settles the window
      int status = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(address.data()),
                             static_cast<socklen_t>(address.size()));
      if (status == 0) return connectedSocket(std::move(socket));
      if (errno == EINPROGRESS) {
        connecting_ = std::move(socket);
        return;
      }
    }
    lastConnectError_ = errno;
    ++nextAddress_;
  }
  // No address at all: the name was not found.
  DialFailure failure = addresses_.empty()                  ? DialFailure::unknownHost
                        : lastConnectError_ == ECONNREFUSED ? DialFailure::refused
                        : lastConnectError_ == ETIMEDOUT    ? DialFailure::timedOut
                                                            : DialFailure::noAnswer;
  addresses_.clear();
  events_.push_back({TransportEvent::Kind::dialFailed, 0, failure});
}

void TcpTransport::finishConnect() {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(connecting_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error == 0) return connectedSocket(std::move(connecting_));
  lastConnectError_ = error;
  connecting_.reset();
  ++nextAddress_;
  startConnect();
}

void TcpTransport::connectedSocket(UniqueFd socket) {
  addresses_.clear();
  call_ = std::move(socket);
  outgoing_.clear();
  events_.push_back({TransportEvent::Kind::dialConnected});
}

// Answering ---------------------------------------------------------------------------------------

std::optional<std::string> TcpTransport::listen(int port) {
  // Already there: the port stays open, and the callers at its gate keep their place.
  if (listener_ && listeningPort() == port) {
    takingCallers_ = true;
    closePortAt_.reset();
    return std::nullopt;
  }
  listener_.reset();
  closePortAt_.reset();
  // One IPv6 socket that also takes IPv4 callers; IPv4 alone where the host has no IPv6.
  bool v6 = true;
  UniqueFd socket(::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) {
    v6 = false;
    socket.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  }
  int status = -1;
  if (socket) {
    setOption(socket.get(), SOL_SOCKET, SO_REUSEADDR, 1);
    limitReceiveBuffer(socket.get());  // answered calls inherit it
    if (v6) {
      setOption(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, 0);
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_addr = in6addr_any;
      address.sin6_port = htons(static_cast<std::uint16_t>(port));
      status = ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_ANY);
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      status = ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (status == 0) status = ::listen(socket.get(), kListenBacklog);
  }
  if (status != 0) {
    std::string reason =
        "cannot answer calls on TCP port " + std::to_string(port) + ": " + std::strerror(errno);
    if (log_) log_(reason);
    return reason;
  }
  listener_ = std::move(socket);
  takingCallers_ = true;
  return std::nullopt;
}

// No more callers are taken: one that speaks from now on is turned away, unless the modem
// listens again first (the ringing caller left). The port itself stays open while a caller it
// took rings or talks, to serve the page.
void TcpTransport::stopListening() {
  takingCallers_ = false;
  closePortIfUnused();
}

void TcpTransport::closePortIfUnused() {
  if (takingCallers_ || callFromPort_ || !callers_.empty() || closePortAt_) return;
  listener_.reset();
}

void TcpTransport::callFromPortEnded() {
  if (!std::exchange(callFromPort_, false)) return;
  if (!takingCallers_ && listener_) closePortAt_ = lastNow_ + kServeAfterCall;
}

std::optional<int> TcpTransport::listeningPort() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!listener_ ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::nullopt;
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

void TcpTransport::acceptCallers() {
  for (int i = 0; i < kAcceptsPerPoll; ++i) {
    UniqueFd caller(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!caller) return;
    configureCall(caller.get());
    gate_.admit(std::move(caller), lastNow_);
  }
}

void TcpTransport::heardCaller(int pending) {
  auto heard = gate_.hear(pending);
  if (!heard) return;
  if (heard->kind == HeardCaller::Kind::reply) {
    return sendReply(std::move(heard->socket), std::move(heard->reply));
  }
  if (!takingCallers_) {
    // Nobody answers now: a call is up, or was until just now.
    if (heard->kind == HeardCaller::Kind::webCall) {
      return sendReply(std::move(heard->socket), errorReply(503));
    }
    linger cut{1, 0};
    ::setsockopt(heard->socket.get(), SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
    return;
  }
  int id = nextCaller_++;
  std::string handshake =
      heard->kind == HeardCaller::Kind::webCall ? std::move(heard->reply) : std::string();
  callers_.emplace(
      id, Caller{std::move(heard->socket), std::move(heard->firstBytes), std::move(handshake)});
  events_.push_back({TransportEvent::Kind::callerArrived, id});
}

// The answer goes out, then the connection ends; the far side's last bytes are read and
// dropped meanwhile, so the end is orderly.
void TcpTransport::sendReply(UniqueFd socket, std::string reply) {
  std::size_t replies = 0;
  for (const auto& entry : closing_) replies += entry.reply;
  if (replies >= kMaxReplies) {
    auto oldest = std::find_if(closing_.begin(), closing_.end(),
                               [](const Closing& entry) { return entry.reply; });
    oldest->socket.reset();
  }
  Closing closing{std::move(socket), std::move(reply), lastNow_ + kReplyLimit};
  closing.reply = true;
  closing_.push_back(std::move(closing));
  serviceClosing(closing_.size() - 1, POLLOUT, lastNow_);
  std::erase_if(closing_, [](const Closing& entry) { return !entry.socket; });
}

void TcpTransport::answer(int caller) {
  auto found = callers_.find(caller);
  if (found == callers_.end()) {
    // Gone already: the call that was to be ends at once.
    events_.push_back({TransportEvent::Kind::callEnded});
    closePortIfUnused();
    return;
  }
  call_ = std::move(found->second.socket);
  callFromPort_ = true;
  callFirst_ = std::move(found->second.firstBytes);
  outgoing_.clear();
  webCall_.reset();
  if (!found->second.handshake.empty()) {
    // The browser's call: the handshake first, then frames both ways.
    outgoing_ = std::move(found->second.handshake);
    webCall_ = std::make_unique<WebSocketCall>();
    heartbeat_.emplace(lastNow_);
    std::string line;
    webCall_->receive(std::exchange(callFirst_, {}), line);
    callFirst_ = std::move(line);
    outgoing_ += webCall_->takeOutput();
  }
  callers_.erase(found);
  flushOutgoing();
  if (call_ && webCall_ && webCall_->ended()) webCallClosed();
}

void TcpTransport::refuse(int caller) {
  auto found = callers_.find(caller);
  if (found == callers_.end()) return;
  if (!found->second.handshake.empty()) {
    // A browser is told in words: the line is busy.
    sendReply(std::move(found->second.socket), errorReply(503));
  } else {
    // A reset, not an orderly end: the caller learns at once that nobody will talk to it.
    linger cut{1, 0};
    ::setsockopt(found->second.socket.get(), SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
  }
  callers_.erase(found);
  closePortIfUnused();
}

// The call -------------------------------------------------------------------------------------

void TcpTransport::hangUp() {
  if (!call_) return;
  if (webCall_) {
    webCall_->close();  // the closing handshake, then the end of the connection
    outgoing_ += webCall_->takeOutput();
    webCall_.reset();
  }
  callFromPortEnded();
  closeCall();
}

void TcpTransport::send(std::string_view bytes) {
  if (!call_ || bytes.empty()) return;
  if (webCall_) {
    webCall_->send(bytes);
    outgoing_ += webCall_->takeOutput();
  } else {
    outgoing_.append(bytes);
  }
  flushOutgoing();
}

void TcpTransport::flushOutgoing() {
  while (call_ && !outgoing_.empty()) {
    ssize_t n = ::send(call_.get(), outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      outgoing_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && wouldBlock(errno)) {
      return;
    } else {
      return callBroken();
    }
  }
}

void TcpTransport::callBroken() {
  callFromPortEnded();
  call_.reset();
  webCall_.reset();
  outgoing_.clear();
  callFirst_.clear();
  events_.push_back({TransportEvent::Kind::callEnded});
}

void TcpTransport::readCall(std::size_t room, std::string& received) {
  std::size_t first = std::min(room, callFirst_.size());
  received.append(callFirst_, 0, first);
  callFirst_.erase(0, first);
  room -= first;
  char chunk[4096];
  while (call_ && room > 0) {
    ssize_t n = ::recv(call_.get(), chunk, std::min(room, sizeof chunk), 0);
    if (n > 0 && webCall_) {
      // Frames carry fewer line bytes than their own size, so the room is kept.
      std::string line;
      webCall_->receive(std::string_view(chunk, static_cast<std::size_t>(n)), line);
      received += line;
      room -= std::min(room, line.size());
      outgoing_ += webCall_->takeOutput();  // pongs, the answer to a close
      if (webCall_->ended()) return webCallClosed();
      flushOutgoing();
    } else if (n > 0) {
      received.append(chunk, static_cast<std::size_t>(n));
      room -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && wouldBlock(errno)) {
      return;
    } else {
      return callBroken();  // the far side hung up (0) or the connection broke
    }
  }
}

// The page closed its WebSocket, or broke its framing: the answer to that goes out, and the
// call is over.
void TcpTransport::webCallClosed() {
  callFromPortEnded();
  webCall_.reset();
  closeCall();
  events_.push_back({TransportEvent::Kind::callEnded});
}

// The bytes sent before the end still reach the far side, then it sees the call end.
void TcpTransport::closeCall() {
  Closing closing{std::move(call_), std::move(outgoing_), lastNow_ + kClosingLimit};
  outgoing_.clear();
  callFirst_.clear();
  closing_.push_back(std::move(closing));
  serviceClosing(closing_.size() - 1, POLLOUT, lastNow_);
  std::erase_if(closing_, [](const Closing& entry) { return !entry.socket; });
}

void TcpTransport::serviceClosing(std::size_t index, short revents, Millis now) {
  Closing& entry = closing_[index];
  int fd = entry.socket.get();
  if ((revents & POLLOUT) && !entry.outgoing.empty()) {
    ssize_t n = ::send(fd, entry.outgoing.data(), entry.outgoing.size(), MSG_NOSIGNAL);
    if (n > 0) entry.outgoing.erase(0, static_cast<std::size_t>(n));
    if (n < 0 && !wouldBlock(errno)) return entry.socket.reset();
  }
  if (entry.outgoing.empty() && !entry.shutDown) {
    ::shutdown(fd, SHUT_WR);
    entry.shutDown = true;
  }
  if (revents & POLLIN) {
    // What the far side still sends is nobody's now; reading it keeps the end orderly.
    char chunk[4096];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && !wouldBlock(errno))) return entry.socket.reset();
  }
  if (revents & (POLLERR | POLLHUP)) return entry.socket.reset();
  if (now >= entry.deadline) entry.socket.reset();
}

// Polling --------------------------------------------------------------------------------------

void TcpTransport::preparePoll(std::vector<pollfd>& fds, CallInterest interest) {
  firstFd_ = fds.size();
  watched_.clear();
  auto add = [&](int fd, short events, Role role, int id) {
    fds.push_back({fd, events, 0});
    watched_.push_back({role, id});
  };
  if (listener_) add(listener_.get(), POLLIN, Role::listener, 0);
  if (lookup_) {
    std::size_t before = fds.size();
    lookup_->preparePoll(fds);
    watched_.resize(watched_.size() + fds.size() - before, {Role::resolver, 0});
  }
  if (connecting_) add(connecting_.get(), POLLOUT, Role::connecting, 0);
  for (auto [id, fd] : gate_.sockets()) add(fd, POLLIN, Role::pending, id);
  // A caller that has spoken is only watched for hanging up; what it sends waits for the answer.
  for (auto& [id, caller] : callers_) add(caller.socket.get(), POLLRDHUP, Role::caller, id);
  if (call_) {
    int events = interest == CallInterest::read    ? POLLIN
                 : interest == CallInterest::watch ? POLLRDHUP
                                                   : 0;
    if (!outgoing_.empty()) events |= POLLOUT;
    add(call_.get(), static_cast<short>(events), Role::call, 0);
  }
  // The answered caller's first bytes are there already; no need to wait for more.
  deliverAtOnce_ = call_ && !callFirst_.empty() && interest == CallInterest::read;
  for (std::size_t i = 0; i < closing_.size(); ++i) {
    int events = POLLIN;
    if (!closing_[i].outgoing.empty()) events |= POLLOUT;
    add(closing_[i].socket.get(), static_cast<short>(events), Role::closing, static_cast<int>(i));
  }
}

void TcpTransport::servicePoll(std::span<const pollfd> fds, Millis now, std::size_t room,
                               std::string& received) {
  lastNow_ = now;
  const std::size_t receivedBefore = received.size();
  auto watched = std::exchange(watched_, {});
  for (std::size_t k = 0; k < watched.size() && firstFd_ + k < fds.size(); ++k) {
    short revents = fds[firstFd_ + k].revents;
    auto [role, id] = watched[k];
    if (role == Role::closing) {
      serviceClosing(static_cast<std::size_t>(id), revents, now);
      continue;
    }
    if (revents == 0) continue;
    switch (role) {
      case Role::listener:
        if (listener_) acceptCallers();
        break;
      case Role::resolver:
        if (lookup_) lookup_->service(fds[firstFd_ + k]);
        break;
      case Role::connecting:
        if (connecting_) finishConnect();
        break;
      case Role::pending:
        heardCaller(id);
        break;
      case Role::caller:
        // The interpreter goes on waiting, on the port as it is.
        if (callers_.erase(id)) events_.push_back({TransportEvent::Kind::callerLeft, id});
        break;
      case Role::call:
        if (!call_) break;
        if (revents & POLLOUT) flushOutgoing();
        if (revents & POLLIN) readCall(room, received);
        // Hung up while the call was held in command state, or reset.
        if (call_ && (revents & (POLLRDHUP | POLLERR | POLLHUP)) && !(revents & POLLIN)) {
          callBroken();
        }
        break;
      case Role::closing:
        break;
    }
  }
  std::size_t taken = received.size() - receivedBefore;
  if (call_ && !callFirst_.empty() && room > taken) readCall(room - taken, received);
  for (auto& late : gate_.expire(now)) sendReply(std::move(late.socket), std::move(late.reply));
  if (closePortAt_ && now >= *closePortAt_) {
    closePortAt_.reset();
    closePortIfUnused();
  }
  if (lookup_) {
    lookup_->serviceTimeouts();
    if (lookup_->done()) lookedUp();
  }
  keepWebCallAlive(now);
  std::erase_if(closing_, [](const Closing& entry) { return !entry.socket; });
}

// A page's call beats both ways; one whose page beats and then falls silent has lost its
// network, and ends as a broken call does.
void TcpTransport::keepWebCallAlive(Millis now) {
  if (!call_ || !webCall_ || !heartbeat_) return;
  heartbeat_->heard(webCall_->framesHeard(), webCall_->heartbeatHeard(), now);
  if (heartbeat_->farSideGone(now)) return callBroken();
  if (heartbeat_->beatDue(now)) {
    webCall_->sendHeartbeat();
    outgoing_ += webCall_->takeOutput();
    flushOutgoing();
  }
}

std::optional<Millis> TcpTransport::nextDeadline() const {
  std::optional<Millis> next = gate_.nextDeadline();
  if (closePortAt_) next = next ? std::min(*next, *closePortAt_) : *closePortAt_;
  if (deliverAtOnce_) next = lastNow_;
  if (call_ && webCall_ && heartbeat_) {
    next = next ? std::min(*next, heartbeat_->nextDeadline()) : heartbeat_->nextDeadline();
  }
  if (lookup_) {
    if (auto left = lookup_->timeLeft()) {
      Millis due = lastNow_ + *left;
      next = next ? std::min(*next, due) : due;
    }
  }
  for (const auto& entry : closing_) {
    next = next ? std::min(*next, entry.deadline) : entry.deadline;
  }
  return next;
}

std::vector<TransportEvent> TcpTransport::takeEvents() {
  return std::exchange(events_, {});
}

}  // namespace riverlink::line::virtual_modem
