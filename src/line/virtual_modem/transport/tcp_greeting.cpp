// A dialled call's greeting: the far Riverlink is given the call code before any line byte, and
// its reply decides what the dial comes to. Only "accepted" makes the connection the call; busy,
// a wrong code, a hang-up and silence are told apart for the player.
#include <sys/socket.h>

#include <cerrno>

#include "line/virtual_modem/call/call_greeting.h"
#include "line/virtual_modem/transport/tcp_transport.h"

namespace riverlink::line::virtual_modem::transport {

void TcpTransport::greet(os::UniqueFd socket) {
  Connection connection;
  connection.stage = Connection::Stage::greeting;
  connection.from = call::peerAddressOf(socket.get());
  connection.socket = std::move(socket);
  connection.deadline = lastNow_ + kReplyPatience;
  ConnectionId id = table_.add(std::move(connection));
  greetingDial_ = id;
  // A few dozen bytes on a socket just connected: its buffer takes them whole.
  const std::string bytes = call::writeGreeting(*greeting_, offerReturns_);
  ssize_t sent = ::send(table_.find(id)->socket.get(), bytes.data(), bytes.size(),
                        MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent != static_cast<ssize_t>(bytes.size())) greetingRefused(id, hayes::DialFailure::refused);
}

void TcpTransport::greetingRefused(ConnectionId id, hayes::DialFailure failure) {
  if (greetingDial_ == id) greetingDial_.reset();
  table_.remove(id);
  if (redial_) return redialFailed();
  events_.push_back({hayes::TransportEvent::Kind::dialFailed, 0, failure});
}

void TcpTransport::hearGreetingReply(ConnectionId id) {
  Connection* dialled = table_.find(id);
  for (;;) {
    char chunk[64];
    ssize_t n = ::recv(dialled->socket.get(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Hung up without a reply: it would not take the call.
    if (n <= 0) return greetingRefused(id, hayes::DialFailure::refused);
    dialled->heard.append(chunk, static_cast<std::size_t>(n));
    auto reply = call::readCallReply(dialled->heard);
    using State = call::CallReplyReading::State;
    if (reply.state == State::incomplete) continue;
    if (reply.state == State::malformed) return greetingRefused(id, hayes::DialFailure::silent);
    if (reply.reply == call::CallReply::busy) return greetingRefused(id, hayes::DialFailure::busy);
    if (reply.reply == call::CallReply::wrongCode)
      return greetingRefused(id, hayes::DialFailure::wrongCode);
    // What came after the reply is the call's first line bytes.
    dialled->heard.erase(0, reply.size);
    greetingDial_.reset();
    if (redial_) return redialThrough(id);
    makeCall(id);
    callReturnable_ = offerReturns_ && reply.returnable;
    hayes::TransportEvent connected{hayes::TransportEvent::Kind::dialConnected};
    connected.resumable = callReturnable_;
    events_.push_back(connected);
    return;
  }
}

// Something took the connection but never replied as a Riverlink does.
void TcpTransport::expireGreeting(hayes::Millis now) {
  if (!greetingDial_) return;
  Connection* dialled = table_.find(*greetingDial_);
  if (!dialled) {
    greetingDial_.reset();
    return;
  }
  if (now >= dialled->deadline) greetingRefused(*greetingDial_, hayes::DialFailure::silent);
}

}  // namespace riverlink::line::virtual_modem::transport
