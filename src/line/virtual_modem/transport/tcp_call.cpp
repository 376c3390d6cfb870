// The call on the modem's network, dialled or answered: its bytes both ways, raw or framed as a
// WebSocket, sealed in records or not, and its end, after which the connection hands over its
// last bytes and goes.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "line/virtual_modem/seal/heartbeat_payload.h"
#include "line/virtual_modem/transport/tcp_transport.h"

namespace riverlink::line::virtual_modem::transport {

namespace {

// How long a hung-up call may take to hand over its last bytes before it is cut.
constexpr hayes::Millis kClosingLimit{5000};
// Once its last bytes are out, how long and how much more a closing connection is read before
// it is cut: a caller turned away that goes on sending costs the modem no more than this.
constexpr hayes::Millis kDrainTime{1000};
constexpr std::size_t kDrainBytes = 64 * 1024;
// Line bytes heard before this side's count goes out anyway, ahead of the next beat.
constexpr std::size_t kAckEvery = 8 * 1024;

bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

Connection* TcpTransport::call() {
  return call_ ? table_.find(*call_) : nullptr;
}

void TcpTransport::makeCall(ConnectionId id) {
  if (call_ && *call_ != id && call()) closeCall();  // one call at a time
  call_ = id;
  table_.find(id)->stage = Connection::Stage::call;
}

bool TcpTransport::sendQueueFull() const {
  if (resends_ && unacked_.full()) return true;
  if (!call_) return false;
  auto found = table_.entries().find(*call_);
  return found != table_.entries().end() && !found->second.leaving &&
         found->second.out.size() >= kSendQueueLimit;
}

void TcpTransport::hangUp() {
  // A call that is down ends for good. Its caller may go on dialling until it hears of it: for
  // the rest of the hold, the port stays open to tell it that the call is over.
  if (takeBackUntil_ && returnSecret_) {
    endedCall_ = EndedCall{*returnSecret_, *takeBackUntil_};
    gate_.expectEndedReturn(*returnSecret_);
    if (port_.isOpen()) closePortAt_ = std::max(closePortAt_.value_or(lastNow_), *takeBackUntil_);
  }
  endReturns();
  Connection* line = call();
  if (!line) return;
  // Only the record says it was a hang-up: anyone on the path can end a connection.
  if (line->sealed) sendRecord(*line, seal::RecordType::hangUp);
  if (line->web) {
    line->web->close();  // the closing handshake, then the end of the connection
    line->out.append(line->web->takeOutput());
    line->web.reset();
  }
  callFromPortEnded();
  closeCall();
}

void TcpTransport::send(std::string_view bytes) {
  Connection* line = call();
  if (resends_ && !bytes.empty()) {
    // Kept until the far side says it has them; while the call is down, or back and waiting
    // for the far side's count, they only wait.
    const bool now = line && !line->sealed->awaitingCount;
    for (std::size_t at = 0; at < bytes.size(); at += seal::kMaxPayload) {
      auto piece = bytes.substr(at, seal::kMaxPayload);
      unacked_.sent(piece);
      if (now) sendRecord(*line, seal::RecordType::data, piece);
    }
    if (now && !waitingAckSince_) waitingAckSince_ = lastNow_;
    if (now) flushCall();
    return;
  }
  if (!line || bytes.empty()) return;
  if (line->sealed) {
    sendRecord(*line, seal::RecordType::data, bytes);
  } else if (line->web) {
    line->web->send(bytes);
    line->out.append(line->web->takeOutput());
  } else {
    line->out.append(bytes);
  }
  flushCall();
}

void TcpTransport::flushCall() {
  Connection* line = call();
  if (line && line->out.sendTo(line->socket.get()) == SendQueue::Sent::broken) callBroken();
}

void TcpTransport::callBroken(bool orderly) {
  if (callReturnable_ && !orderly) return callDropped();
  startRecords(false);
  callReturnable_ = false;
  returnSecret_.reset();
  callFromPortEnded();
  if (call_) table_.remove(*std::exchange(call_, std::nullopt));
  hayes::TransportEvent ended{hayes::TransportEvent::Kind::callEnded};
  if (orderly) ended.end = hayes::CallEnd::farHungUp;
  events_.push_back(ended);
}

void TcpTransport::readCall(std::size_t room, std::string& received) {
  Connection* line = call();
  if (!line) return;
  std::size_t first = std::min(room, line->heard.size());
  received.append(line->heard, 0, first);
  line->heard.erase(0, first);
  room -= first;
  if (line->sealed) return readSealedCall(room, received);
  char chunk[4096];
  // A far side that leaves its queue full is read no more until it takes some.
  while (call() && room > 0 && line->out.size() < kCallQueueLimit) {
    ssize_t n = ::recv(line->socket.get(), chunk, std::min(room, sizeof chunk), 0);
    if (n > 0 && line->web) {
      // Frames carry fewer line bytes than their own size, so the room is kept.
      std::string bytes;
      line->web->receive(std::string_view(chunk, static_cast<std::size_t>(n)), bytes);
      received += bytes;
      room -= std::min(room, bytes.size());
      line->out.append(line->web->takeOutput());  // pongs, the answer to a close
      if (line->web->ended()) return webCallClosed();
      flushCall();
    } else if (n > 0) {
      received.append(chunk, static_cast<std::size_t>(n));
      room -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && wouldBlock(errno)) {
      return;
    } else {
      // The far side hung up (0) or the connection broke. A page hangs up with its WebSocket's
      // close, so a connection that just ends under it is a drop.
      return callBroken(n == 0 && !line->web);
    }
  }
}

bool TcpTransport::openRecords(std::size_t& room, std::string& received) {
  Connection* line = call();
  SealedLine& sealed = *line->sealed;
  seal::RecordOpener::Record record;
  for (;;) {
    switch (sealed.session->receive.next(record)) {
      case seal::RecordOpener::State::incomplete:
        return true;
      case seal::RecordOpener::State::broken:
        // Changed, replayed or cut: none of it is the far side's, and the call is down.
        callBroken();
        return false;
      case seal::RecordOpener::State::record:
        break;
    }
    ++sealed.recordsHeard;
    lastHeard_ = lastNow_;
    switch (record.type) {
      case seal::RecordType::data: {
        ++dataHeard_;
        heardSinceAck_ += record.payload.size();
        std::size_t now = std::min(room, record.payload.size());
        received.append(record.payload, 0, now);
        line->heard.append(record.payload, now);
        room -= now;
        break;
      }
      case seal::RecordType::heartbeat:
        sealed.heartbeatHeard = true;
        if (!hearBeat(*line, record.payload)) {
          callBroken();
          return false;
        }
        break;
      case seal::RecordType::hangUp:
        callBroken(true);
        return false;
      default:
        // A verdict in the middle of a call: no far side of ours sends that.
        callBroken();
        return false;
    }
    // What one record held beyond the room waits in `heard`: no more is opened until it went.
    if (!line->heard.empty()) return true;
  }
}

void TcpTransport::readSealedCall(std::size_t room, std::string& received) {
  char chunk[4096];
  for (;;) {
    if (!openRecords(room, received)) return;
    Connection* line = call();
    if (!line || room == 0 || !line->heard.empty() || line->out.size() >= kCallQueueLimit) return;
    // A raw call reads no further than the record it holds: the opener never holds more than
    // one. A page's messages are read as the call's are, a chunk at a time.
    std::size_t want = sizeof chunk;
    if (!line->web)
      want = std::min(want, std::max<std::size_t>(line->sealed->session->receive.wanted(), 1));
    ssize_t n = ::recv(line->socket.get(), chunk, want, 0);
    if (n > 0 && line->web) {
      std::string stream;
      line->web->receive(std::string_view(chunk, static_cast<std::size_t>(n)), stream);
      line->sealed->session->receive.feed(stream);
      line->out.append(line->web->takeOutput());  // pongs, the answer to a close
      if (line->web->ended()) {
        if (!openRecords(room, received)) return;
        return webCallClosed();
      }
      flushCall();
    } else if (n > 0) {
      line->sealed->session->receive.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && wouldBlock(errno)) {
      return;
    } else {
      // The connection ended without the hang-up record: a drop, whoever ended it.
      return callBroken();
    }
  }
}

void TcpTransport::hearSealedEnd() {
  Connection* line = call();
  char chunk[4096];
  // What came before the end is read: a hang-up record may be in it. Line bytes in it wait in
  // `heard` for the port, as many as the call's queue limit; beyond that it is a drop.
  while (line->heard.size() < kCallQueueLimit) {
    std::size_t room = 0;
    std::string none;
    if (!openRecords(room, none)) return;
    ssize_t n = ::recv(line->socket.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      std::string stream(chunk, static_cast<std::size_t>(n));
      if (line->web) {
        stream.clear();
        line->web->receive(std::string_view(chunk, static_cast<std::size_t>(n)), stream);
      }
      line->sealed->session->receive.feed(stream);
      // Opened records' line bytes go to `heard` now, beyond any room.
      seal::RecordOpener::Record record;
      while (line->sealed->session->receive.next(record) == seal::RecordOpener::State::record) {
        ++line->sealed->recordsHeard;
        if (record.type == seal::RecordType::data) {
          ++dataHeard_;
          line->heard += record.payload;
        } else if (record.type == seal::RecordType::hangUp) {
          return callBroken(true);
        }
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  callBroken();
}

// The page closed its WebSocket, or broke its framing: the answer to that goes out, and the
// call is over.
void TcpTransport::webCallClosed() {
  // A page that can come back hangs up with a normal close; any other close is a drop, and one
  // that says the page is leaving (a reload, or a page closed for good) is waited for a while.
  if (Connection* line = call(); callReturnable_ && line && line->web) {
    int code = line->web->closeCodeHeard();
    // A sealed page hangs up with its record; its WebSocket's close says only whether it may be
    // away a while.
    if (line->sealed) {
      return callDropped(code == web::kPageLeavingClose ? std::optional(times_.pageAwayFor)
                                                        : std::nullopt);
    }
    if (code == web::kPageLeavingClose) return callDropped(times_.pageAwayFor);
    if (code != 0 && code != web::kNormalClose) return callDropped();
  }
  callReturnable_ = false;
  returnSecret_.reset();
  callFromPortEnded();
  if (Connection* line = call()) line->web.reset();
  closeCall();
  hayes::TransportEvent ended{hayes::TransportEvent::Kind::callEnded};
  ended.end = hayes::CallEnd::farHungUp;  // a page hangs up with its close
  events_.push_back(ended);
}

// A call beats both ways: a page's, and a sealed call between two modems; one whose far side
// beats and then falls silent for the limit has lost its network, and ends as a broken call
// does. A dialling modem whose far side is quiet a while brings the call back at once.
void TcpTransport::keepCallAlive(hayes::Millis now) {
  tellDrop(now);
  Connection* line = call();
  if (!line || !line->heartbeat) return;
  // A sealed far side's beats are records, and only records it opened count as heard from it:
  // a frame anyone could have sent proves nothing.
  if (line->sealed) {
    line->heartbeat->heard(line->sealed->recordsHeard, line->sealed->heartbeatHeard, now);
  } else {
    line->heartbeat->heard(line->web->framesHeard(), line->web->heartbeatHeard(), now);
  }
  if (line->heartbeat->farSideGone(now)) return callBroken();
  if (resends_ && !callFromPort_) {
    const bool silent = now - lastHeard_ >= times_.beatInterval + times_.quietAfter;
    const bool unanswered = waitingAckSince_ && now - *waitingAckSince_ >= times_.quietAfter &&
                            now - lastHeard_ >= times_.quietAfter;
    if (silent || unanswered) return callDropped();
  }
  const bool owed = resends_ && heardSinceAck_ > 0;
  if (line->heartbeat->beatDue(now) || owed) {
    if (line->sealed) {
      beat(*line);
    } else {
      line->web->sendHeartbeat();
      line->out.append(line->web->takeOutput());
    }
    flushCall();
  }
}

// The far side judges two boards only once both digests have stood still for a few seconds, so
// news of a change must come sooner than the next beat: a board just levelled would otherwise
// still look different there, and be levelled again.
void TcpTransport::setBoardDigest(std::optional<std::uint64_t> digest) {
  if (std::exchange(boardDigest_, digest) == digest) return;
  Connection* line = call();
  if (!line || !line->sealed || !line->sealed->session) return;
  beat(*line);
  flushCall();
}

void TcpTransport::beat(Connection& line) {
  heardSinceAck_ = 0;
  sendRecord(line, seal::RecordType::heartbeat, seal::writeHeartbeat({dataHeard_, boardDigest_}));
}

bool TcpTransport::hearBeat(Connection& line, std::string_view payload) {
  auto heard = seal::readHeartbeat(payload);
  if (!heard) return false;
  if (!heard->received) return true;
  farDigest_ = heard->digest;
  if (!resends_) return true;
  if (line.sealed->awaitingCount) {
    // The far side's first record after a return: what it lacks goes again, in order, then
    // the line is open.
    line.sealed->awaitingCount = false;
    unacked_.resumeFrom(*heard->received);
    for (const std::string& record : unacked_.unacknowledged()) {
      sendRecord(line, seal::RecordType::data, record);
    }
    waitingAckSince_.reset();
    if (!unacked_.unacknowledged().empty()) waitingAckSince_ = lastNow_;
    flushCall();
    return true;
  }
  const std::size_t before = unacked_.unacknowledged().size();
  unacked_.acknowledged(*heard->received);
  if (unacked_.unacknowledged().empty()) {
    waitingAckSince_.reset();
  } else if (unacked_.unacknowledged().size() < before) {
    waitingAckSince_ = lastNow_;
  }
  // Line bytes flooding in are acknowledged sooner, so the far side's log never fills.
  if (heardSinceAck_ >= kAckEvery) beat(line);
  return true;
}

void TcpTransport::startRecords(bool resends) {
  resends_ = resends;
  unacked_.clear();
  dataHeard_ = 0;
  heardSinceAck_ = 0;
  waitingAckSince_.reset();
  lastHeard_ = lastNow_;
  dropTold_ = false;
  farDigest_.reset();
  std::string().swap(heardAcrossReturn_);
}

void TcpTransport::resumeRecords(Connection& line) {
  line.heartbeat.emplace(lastNow_, times_);
  lastHeard_ = lastNow_;
  if (!resends_) return;
  line.heard.insert(0, std::exchange(heardAcrossReturn_, {}));
  line.sealed->awaitingCount = true;
  beat(line);
}

void TcpTransport::tellDrop(hayes::Millis now) {
  if (!resends_ || call() || dropTold_ || (!redial_ && !takeBackUntil_)) return;
  if (now - lastHeard_ < times_.beatSilence) return;
  dropTold_ = true;
  // The answering side holds the port for its caller as long from now as from any drop.
  if (takeBackUntil_) takeBackUntil_ = now + times_.takeBackFor;
  // What waits now is the game's to level after the return, as after any drop it was told of.
  unacked_.forget();
  std::string().swap(heardAcrossReturn_);
  waitingAckSince_.reset();
  hayes::TransportEvent dropped{hayes::TransportEvent::Kind::callDropped};
  if (redial_) {
    // The dials so far were the quick ones of a short outage: the player counts from here,
    // and the dials now pause as for any drop.
    redial_->attempt = 1;
    redial_->pause = times_.firstRedialPause;
    redial_->until = now + times_.takeBackFor;  // the far side's hold counts from here too
    dropped.attempt = redial_->attempt;
  }
  events_.push_back(dropped);
}

// The bytes sent before the end still reach the far side, then it sees the call end.
void TcpTransport::closeCall() {
  Connection* line = call();
  if (!line) return;
  ConnectionId id = *std::exchange(call_, std::nullopt);
  line->stage = Connection::Stage::closing;
  line->deadline = lastNow_ + kClosingLimit;
  std::string().swap(line->heard);
  line->web.reset();
  line->heartbeat.reset();
  serviceClosing(id, POLLOUT, lastNow_);
}

void TcpTransport::serviceClosing(ConnectionId id, short revents, hayes::Millis now) {
  Connection* entry = table_.find(id);
  if (!entry) return;
  int fd = entry->socket.get();
  if ((revents & POLLOUT) && !entry->out.empty() &&
      entry->out.sendTo(fd) == SendQueue::Sent::broken) {
    return table_.remove(id);
  }
  if (entry->out.empty() && !entry->shutDown) {
    ::shutdown(fd, SHUT_WR);
    entry->shutDown = true;
    entry->deadline = std::min(entry->deadline, now + kDrainTime);
  }
  if (revents & POLLIN) {
    // What the far side still sends is nobody's now; reading some keeps the end orderly, and
    // one that sends more than that is cut.
    char chunk[16 * 1024];
    for (;;) {
      if (entry->drained >= kDrainBytes) return table_.remove(id);
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        entry->drained += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0 || (n < 0 && !wouldBlock(errno))) return table_.remove(id);
      break;
    }
  }
  if (revents & (POLLERR | POLLHUP)) return table_.remove(id);
  if (now >= entry->deadline) table_.remove(id);
}

// The end of the modem ends its call: the far side gets an orderly end after the last bytes,
// not a reset that could throw away what it has not read yet. So what came in unread is taken
// first, since closing a socket with unread bytes resets it.
void TcpTransport::endCallsInOrder() {
  if (Connection* line = call()) {
    if (line->sealed) sendRecord(*line, seal::RecordType::hangUp);
    if (line->web) {
      line->web->close();
      line->out.append(line->web->takeOutput());
    }
    line->out.sendTo(line->socket.get());
  }
  for (auto& [id, connection] : table_.entries()) {
    bool ending = connection.stage == Connection::Stage::call ||
                  connection.stage == Connection::Stage::closing;
    if (connection.leaving || !ending) continue;
    int fd = connection.socket.get();
    ::shutdown(fd, SHUT_WR);
    char chunk[4096];
    for (int i = 0; i < 64 && ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0; ++i) {
      // a peer that keeps sending cannot hold up the end of the program
    }
  }
}

}  // namespace riverlink::line::virtual_modem::transport
