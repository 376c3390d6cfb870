#include "line/page_modem/websocket_transport.h"

#include <cstdint>

#include "line/page_modem/browser_socket.h"
#include "line/page_modem/page_address.h"

namespace riverlink::line::virtual_modem {

namespace {

enum SocketState { kGone = 0, kConnecting = 1, kOpen = 2, kClosed = 3 };

// The hang-up message of the game and its line end: what a player leaving the page in a call
// would have sent with F10, so the waiting side learns at once that the call is over.
constexpr std::uint8_t kFarewell[] = {7, 13};

DialFailure failureOf(int code) {
  switch (code) {
    case 2:
      return DialFailure::refused;
    case 3:
      return DialFailure::busy;
    case 4:
      return DialFailure::noSuchPage;
    default:
      return DialFailure::noAnswer;
  }
}

}  // namespace

WebSocketTransport::~WebSocketTransport() {
  close();
}

void WebSocketTransport::close() {
  if (socket_) rl_socket_close(socket_);
  socket_ = 0;
  state_ = State::none;
}

void WebSocketTransport::dial(const std::string& host, int port) {
  close();
  dialled_ =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  failure_.reset();
  socket_ = rl_socket_open(callUrl(host, port, code_).c_str());
  state_ = State::dialling;
  listenRefused_ = false;
}

void WebSocketTransport::cancelDial() {
  close();
}

// The interpreter hears at its next look that nobody can call: NO CARRIER, as for a wait
// that ended, and the prompt rows say why.
std::optional<std::string> WebSocketTransport::listen(int) {
  listenRefused_ = true;
  events_.push_back({TransportEvent::Kind::listenEnded});
  return std::nullopt;
}

void WebSocketTransport::hangUp() {
  close();
}

void WebSocketTransport::send(std::string_view bytes) {
  if (state_ != State::connected || bytes.empty()) return;
  rl_socket_send(socket_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool WebSocketTransport::sendQueueFull() const {
  return state_ == State::connected && rl_socket_buffered(socket_) >= kSendLimit;
}

std::vector<TransportEvent> WebSocketTransport::takeEvents() {
  using Kind = TransportEvent::Kind;
  if (state_ != State::none) {
    int now = rl_socket_state(socket_);
    if (state_ == State::dialling && now == kOpen) {
      state_ = State::connected;
      rl_socket_hang_up_bytes(socket_, kFarewell, sizeof kFarewell);
      events_.push_back({Kind::dialConnected});
    } else if (now == kClosed || now == kGone) {
      // Bytes that came before the close still belong to the call; they are read first.
      if (state_ == State::dialling) {
        failure_ = failureOf(rl_socket_failure(socket_));
        events_.push_back({Kind::dialFailed, 0, *failure_});
        close();
      } else if (rl_socket_pending(socket_) == 0) {
        events_.push_back({Kind::callEnded});
        close();
      }
    }
  }
  std::vector<TransportEvent> events;
  events.swap(events_);
  return events;
}

std::string WebSocketTransport::receive(std::size_t room) {
  std::string bytes;
  if (state_ != State::connected || room == 0) return bytes;
  bytes.resize(room);
  auto n = rl_socket_take(socket_, reinterpret_cast<std::uint8_t*>(bytes.data()), room);
  bytes.resize(n);
  return bytes;
}

}  // namespace riverlink::line::virtual_modem
