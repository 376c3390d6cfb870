/*
 * Listens for TCP callers and hands them over as owned descriptors paired with their addresses.
 * `open` builds the socket in a local and moves it into `socket_` only once it listens, so a
 * failed open leaves the port closed. `accept` then drains the backlog in batches, and a shortage
 * of descriptors or memory sets `restUntil_`, which `wantsPoll` checks before the next batch.
 */
#include "line/virtual_modem/transport/answer_port.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "line/virtual_modem/transport/tcp_dialler.h"

namespace riverlink::line::virtual_modem::transport {

namespace {

void setPortOption(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

std::optional<std::string> AnswerPort::open(int port) {
  // The old socket goes first: still listening, it would make a bind to the same port fail.
  socket_.reset();
  restUntil_.reset();
  bool v6 = true;
  os::UniqueFd socket(::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) {
    v6 = false;
    socket.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  }
  int status = -1;
  if (socket) {
    // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT; it
    // counts only if set before `bind`.
    setPortOption(socket.get(), SOL_SOCKET, SO_REUSEADDR, 1);
    limitReceiveBuffer(socket.get());  // answered calls inherit it
    if (v6) {
      // The system default may be IPv6 only, so it is switched off explicitly; IPv4 callers then
      // show up with mapped addresses (::ffff:a.b.c.d).
      setPortOption(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, 0);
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
    // A browser opens a connection for each of the page's files, and a flood of strangers
    // fills a short backlog: the system's longest keeps the friend's connection from being
    // dropped before it is accepted.
    if (status == 0) status = ::listen(socket.get(), SOMAXCONN);
  }
  if (status != 0) {
    return "cannot answer calls on TCP port " + std::to_string(port) + ": " + std::strerror(errno);
  }
  socket_ = std::move(socket);
  return std::nullopt;
}

void AnswerPort::configure(int caller) const {
  configureCall(caller, callSilence_);
}

// Asks the system rather than remembering the argument: after `open(0)` this gives the port the
// system picked.
std::optional<int> AnswerPort::port() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!socket_ ||
      ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::nullopt;
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

std::vector<AnswerPort::Accepted> AnswerPort::accept(std::size_t most, hayes::Millis now) {
  std::vector<Accepted> accepted;
  if (!wantsPoll(now)) return accepted;
  restUntil_.reset();
  while (socket_ && accepted.size() < most) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so it is
    // asked for here.
    os::UniqueFd caller(::accept4(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length,
                                  SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!caller) {
      // Out of descriptors or memory: callers that end meanwhile free some.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // With `now` at 5000 the port rests until 5100, and at 5100 it is polled again.
        restUntil_ = now + kRestAfterExhaustion;
      }
      // An empty backlog (EAGAIN) ends the batch here too, without a rest.
      break;
    }
    accepted.push_back({std::move(caller), call::peerAddressOf(address)});
  }
  return accepted;
}

}  // namespace riverlink::line::virtual_modem::transport
