#include "line/page_modem/websocket_transport.h"

#include <algorithm>
#include <cstdint>

#include "line/page_modem/browser_socket.h"
#include "line/page_modem/page_address.h"

namespace riverlink::line::page_modem {

namespace {

enum SocketState { kGone = 0, kConnecting = 1, kOpen = 2, kClosed = 3 };

// The socket's failure when the far side proved that the call is over (its player hung up).
constexpr int kCallOverFailure = 6;

// The far side's close that hangs up a call that could come back; any other end is a drop.
constexpr int kHangUpClose = 1000;

// The hang-up message of the game and its line end: what a player leaving the page in a call
// would have sent with F10, so the waiting side learns at once that the call is over.
constexpr std::uint8_t kFarewell[] = {7, 13};

hayes::DialFailure failureOf(int code) {
  switch (code) {
    case 2:
      return hayes::DialFailure::refused;
    case 3:
      return hayes::DialFailure::busy;
    case 4:
      return hayes::DialFailure::noSuchPage;
    case 5:
      return hayes::DialFailure::wrongCode;
    default:
      return hayes::DialFailure::noAnswer;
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

void WebSocketTransport::openSocket(bool returning) {
  close();
  socket_ = rl_socket_open(callUrl(host_, port_).c_str(), code_.c_str(), returning ? 1 : 0);
  state_ = State::dialling;
  setBoardDigest(boardDigest_);  // the new socket's beats carry it too
}

void WebSocketTransport::setBoardDigest(std::optional<std::uint64_t> digest) {
  boardDigest_ = digest;
  if (!socket_) return;
  rl_socket_set_digest(socket_, digest ? 1 : 0,
                       static_cast<std::uint32_t>(digest.value_or(0) >> 32),
                       static_cast<std::uint32_t>(digest.value_or(0)));
}

std::optional<std::uint64_t> WebSocketTransport::farBoardDigest() const {
  std::uint32_t halves[2] = {0, 0};
  if (!socket_ || !rl_socket_far_digest(socket_, halves)) return std::nullopt;
  return (std::uint64_t{halves[0]} << 32) | halves[1];
}

void WebSocketTransport::dial(const std::string& host, int port) {
  redial_.reset();
  resumable_ = false;
  host_ = host;
  port_ = port;
  dialled_ =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  failure_.reset();
  end_.reset();
  listenRefused_ = false;
  if (std::exchange(comeBack_, false)) {
    // The reloaded page's call: up and down at once, as the interpreter hears it, and dialled
    // again as any dropped call is.
    close();
    resumable_ = true;
    hayes::TransportEvent connected{hayes::TransportEvent::Kind::dialConnected};
    connected.resumable = true;
    events_.push_back(connected);
    redial_ = Redial{};
    hayes::TransportEvent down{hayes::TransportEvent::Kind::callDropped};
    down.attempt = redial_->attempt;
    events_.push_back(down);
    return;
  }
  openSocket(false);
}

void WebSocketTransport::cancelDial() {
  close();
}

// The interpreter hears at its next look that nobody can call: NO CARRIER, as for a wait
// that ended, and the prompt rows say why.
std::optional<std::string> WebSocketTransport::listen(int) {
  listenRefused_ = true;
  events_.push_back({hayes::TransportEvent::Kind::listenEnded});
  return std::nullopt;
}

void WebSocketTransport::hangUp() {
  // A call that is down ends for good: no more dials.
  redial_.reset();
  resumable_ = false;
  close();
}

void WebSocketTransport::send(std::string_view bytes) {
  if (state_ != State::connected || bytes.empty() || redial_) return;
  rl_socket_send(socket_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool WebSocketTransport::sendQueueFull() const {
  return state_ == State::connected && rl_socket_buffered(socket_) >= kSendLimit;
}

std::string WebSocketTransport::callAddress() const {
  if (!resumable_ || host_.empty()) return {};
  return dialled_ + (code_.empty() ? std::string() : "/" + code_);
}

void WebSocketTransport::dropped(hayes::Millis now) {
  close();
  redial_ = Redial{};
  redial_->at = now + redial_->pause;
  hayes::TransportEvent down{hayes::TransportEvent::Kind::callDropped};
  down.attempt = redial_->attempt;
  events_.push_back(down);
}

void WebSocketTransport::redialFailed(bool pause, hayes::Millis now) {
  close();
  ++redial_->attempt;
  redial_->giveUpAt.reset();
  redial_->at = now;
  if (pause) {
    redial_->at = now + redial_->pause;
    redial_->pause = std::min(redial_->pause * 2, kLongestRedialPause);
  }
  hayes::TransportEvent down{hayes::TransportEvent::Kind::callDropped};
  down.attempt = redial_->attempt;
  events_.push_back(down);
}

void WebSocketTransport::redialStep(hayes::Millis now) {
  if (!redial_) return;
  if (redial_->giveUpAt) {
    int socketState = rl_socket_state(socket_);
    if (socketState == kOpen) {
      if (!rl_socket_resumable(socket_)) return redialFailed(true, now);
      redial_.reset();
      state_ = State::connected;
      events_.push_back({hayes::TransportEvent::Kind::callReturned});
      return;
    }
    // The friend hung up while the call was down: no dial brings it back.
    if (socketState == kClosed && rl_socket_failure(socket_) == kCallOverFailure) {
      redial_.reset();
      resumable_ = false;
      close();
      end_ = hayes::CallEnd::farCallOver;
      hayes::TransportEvent ended{hayes::TransportEvent::Kind::callEnded};
      ended.end = *end_;
      events_.push_back(ended);
      return;
    }
    // Turned away (busy while the far side still holds the old call, a wrong code): wait a turn.
    if (socketState == kClosed || socketState == kGone) return redialFailed(true, now);
    // Swallowed by the network: the pause has been waited already.
    if (now >= *redial_->giveUpAt) return redialFailed(false, now);
    return;
  }
  if (redial_->at && now < *redial_->at) return;
  redial_->giveUpAt = now + kRedialLimit;
  openSocket(true);
}

std::vector<hayes::TransportEvent> WebSocketTransport::takeEvents(hayes::Millis now) {
  using Kind = hayes::TransportEvent::Kind;
  if (redial_) {
    redialStep(now);
  } else if (state_ != State::none) {
    int socketState = rl_socket_state(socket_);
    if (state_ == State::dialling && socketState == kOpen) {
      state_ = State::connected;
      resumable_ = rl_socket_resumable(socket_) != 0;
      // A call that can come back is not hung up by leaving the page (a reload comes back).
      if (!resumable_) rl_socket_hang_up_bytes(socket_, kFarewell, sizeof kFarewell);
      hayes::TransportEvent connected{Kind::dialConnected};
      connected.resumable = resumable_;
      events_.push_back(connected);
    } else if (socketState == kClosed || socketState == kGone) {
      // Bytes that came before the close still belong to the call; they are read first.
      if (state_ == State::dialling) {
        failure_ = failureOf(rl_socket_failure(socket_));
        events_.push_back({Kind::dialFailed, 0, *failure_});
        close();
      } else if (rl_socket_pending(socket_) == 0) {
        if (resumable_ && rl_socket_close_code(socket_) != kHangUpClose) {
          dropped(now);
        } else {
          if (resumable_) end_ = hayes::CallEnd::farHungUp;
          resumable_ = false;
          hayes::TransportEvent ended{Kind::callEnded};
          if (end_) ended.end = *end_;
          events_.push_back(ended);
          close();
        }
      }
    }
  }
  std::vector<hayes::TransportEvent> events;
  events.swap(events_);
  return events;
}

std::string WebSocketTransport::receive(std::size_t room) {
  std::string bytes;
  if (state_ != State::connected || room == 0 || redial_) return bytes;
  bytes.resize(room);
  auto n = rl_socket_take(socket_, reinterpret_cast<std::uint8_t*>(bytes.data()), room);
  bytes.resize(n);
  return bytes;
}

}  // namespace riverlink::line::page_modem
