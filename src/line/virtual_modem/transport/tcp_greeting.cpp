// A dialled call's greeting: the far Riverlink and this one run the sealed exchange on the call
// code (a call coming back: prove to each other that they hold the return secret), and the far
// side's first record decides what the dial comes to. Only "accepted" makes the connection the
// call; busy, a wrong code, a hang-up and silence are told apart for the player.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "hayes/call_code.h"
#include "line/virtual_modem/transport/tcp_transport.h"

namespace riverlink::line::virtual_modem::transport {

void TcpTransport::greet(os::UniqueFd socket) {
  Connection connection;
  connection.stage = Connection::Stage::greeting;
  connection.from = call::peerAddressOf(socket.get());
  connection.socket = std::move(socket);
  connection.deadline = lastNow_ + kReplyPatience;
  connection.sealed = std::make_unique<SealedLine>();
  SealedLine& sealed = *connection.sealed;
  std::string bytes;
  if (redial_ && returnSecret_) {
    sealed.callerReturn = std::make_unique<seal::CallerReturn>(*returnSecret_);
    bytes = sealed.callerReturn->greeting();
  } else {
    // The code's letters are the password; a number with no code, or one that is none, is
    // dialled with what it has, and hears that the code was wrong.
    auto code = hayes::parseCallCode(*greeting_);
    sealed.callerExchange =
        std::make_unique<seal::CallerExchange>(code ? code->letters() : *greeting_, offerReturns_);
    bytes = sealed.callerExchange->greeting();
  }
  ConnectionId id = table_.add(std::move(connection));
  greetingDial_ = id;
  // A few dozen bytes on a socket just connected: its buffer takes them whole.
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
  for (;;) {
    Connection* dialled = table_.find(id);
    if (!dialled) return;
    // No more than the record the opener holds wants, once the exchange is through: the line
    // bytes after the far side's first record stay in the socket until the call reads them.
    std::size_t want = 512;
    if (dialled->sealed->session) want = std::min(want, dialled->sealed->session->receive.wanted());
    char chunk[512];
    ssize_t n = ::recv(dialled->socket.get(), chunk, std::max<std::size_t>(want, 1), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Hung up without a reply: it would not take the call.
    if (n <= 0) return greetingRefused(id, hayes::DialFailure::refused);
    if (!hearSealedReply(id, std::string_view(chunk, static_cast<std::size_t>(n)))) return;
  }
}

bool TcpTransport::hearSealedReply(ConnectionId id, std::string_view bytes) {
  Connection& dialled = *table_.find(id);
  SealedLine& sealed = *dialled.sealed;
  if (sealed.session) {
    sealed.session->receive.feed(bytes);
  } else {
    dialled.heard.append(bytes);
    std::size_t used = 0;
    if (sealed.callerExchange) {
      using State = seal::CallerExchange::State;
      switch (sealed.callerExchange->hear(dialled.heard)) {
        case State::incomplete:
          return true;
        case State::busy:
          greetingRefused(id, hayes::DialFailure::busy);
          return false;
        case State::wrongCode:
          // It does not hold the code: it hears nothing more from this side.
          greetingRefused(id, hayes::DialFailure::wrongCode);
          return false;
        case State::malformed:
          greetingRefused(id, hayes::DialFailure::silent);
          return false;
        case State::through:
          break;
      }
      dialled.out.append(sealed.callerExchange->confirmation());
      sealed.session.emplace(sealed.callerExchange->session());
      used = sealed.callerExchange->used();
      sealed.callerExchange.reset();
    } else {
      using State = seal::CallerReturn::State;
      switch (sealed.callerReturn->hear(dialled.heard)) {
        case State::incomplete:
          return true;
        case State::busy:
          greetingRefused(id, hayes::DialFailure::busy);
          return false;
        case State::refused:
          greetingRefused(id, hayes::DialFailure::refused);
          return false;
        case State::over:
          // The friend hung up while the call was down: no dial brings it back.
          if (greetingDial_ == id) greetingDial_.reset();
          table_.remove(id);
          callOver(hayes::CallEnd::farCallOver);
          return false;
        case State::through:
          break;
      }
      // A return has no first record: the proofs are the whole of it, and the call goes on.
      dialled.out.append(sealed.callerReturn->proof());
      sealed.session.emplace(sealed.callerReturn->session());
      sealed.session->receive.feed(std::string_view(dialled.heard).substr(seal::kReturnReplySize));
      sealed.callerReturn.reset();
      std::string().swap(dialled.heard);
      greetingDial_.reset();
      redialThrough(id);
      flushCall();
      return false;
    }
    sealed.session->receive.feed(std::string_view(dialled.heard).substr(used));
    std::string().swap(dialled.heard);
    if (dialled.out.sendTo(dialled.socket.get()) == SendQueue::Sent::broken) {
      greetingRefused(id, hayes::DialFailure::refused);
      return false;
    }
  }
  seal::RecordOpener::Record first;
  switch (sealed.session->receive.next(first)) {
    case seal::RecordOpener::State::incomplete:
      return true;
    case seal::RecordOpener::State::broken:
      greetingRefused(id, hayes::DialFailure::silent);
      return false;
    case seal::RecordOpener::State::record:
      break;
  }
  ++sealed.recordsHeard;
  bool returnable = first.type == seal::RecordType::acceptedReturnable;
  if (first.type == seal::RecordType::busy) {
    greetingRefused(id, hayes::DialFailure::busy);
    return false;
  }
  if (first.type != seal::RecordType::accepted && !returnable) {
    greetingRefused(id, hayes::DialFailure::silent);
    return false;
  }
  greetingDial_.reset();
  if (redial_) {
    redialThrough(id);
    return false;
  }
  makeCall(id);
  callReturnable_ = offerReturns_ && returnable;
  if (callReturnable_) returnSecret_ = sealed.session->returnSecret;
  dialled.heartbeat.emplace(lastNow_, times_);
  startRecords(callReturnable_);
  hayes::TransportEvent connected{hayes::TransportEvent::Kind::dialConnected};
  connected.resumable = callReturnable_;
  connected.overNetwork = connected.sealed = true;
  events_.push_back(connected);
  return false;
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
