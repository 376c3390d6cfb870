// A TCP listener on loopback for tests, and loopback's address.
#include "support/loopback_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace riverlink::testing {

sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

namespace {

void givePatience(int socket) {
  // The timeout bounds one blocked read, not a whole exchange: a peer that sends a byte every nine
  // seconds never trips it.
  timeval patience{10, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
}

}  // namespace

os::UniqueFd patientSocket() {
  os::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  givePatience(socket.get());
  return socket;
}

int connectToLoopback(int socket, int port) {
  auto address = loopbackAddress(port);
  return ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

LoopbackListener::LoopbackListener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // Port 0 lets the system pick. The condition below must run in its order, bind, listen,
  // getsockname, since the last overwrites `address` with the port that was really given, which
  // `port_` then takes.
  auto address = loopbackAddress(0);
  socklen_t length = sizeof address;
  if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(socket_.get(), 4) != 0 ||
      ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
}

os::UniqueFd LoopbackListener::accept(std::chrono::milliseconds limit) {
  pollfd p{socket_.get(), POLLIN, 0};
  // A timeout (0) and a failed poll (-1) both come back as an empty descriptor, so a caller cannot
  // tell them apart.
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return {};
  os::UniqueFd call(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  // The listening socket has no read timeout of its own, so each accepted connection is given one
  // here.
  if (call) givePatience(call.get());
  return call;
}

}  // namespace riverlink::testing
