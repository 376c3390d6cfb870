// The answer port's side of the modem's network: callers taken from the port, heard at the
// gate, offered as calls, answered or turned away, and the answers to browsers.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "line/virtual_modem/call/call_greeting.h"
#include "line/virtual_modem/transport/tcp_transport.h"

namespace riverlink::line::virtual_modem::transport {

namespace {

constexpr std::size_t kAcceptsPerPoll = 16;
// How long an answer to a browser may take to go out.
constexpr hayes::Millis kReplyLimit{60'000};
// How long the answer port goes on serving the page after a call it took has ended: long
// enough for the page reloaded in that call to come back.
constexpr hayes::Millis kServeAfterCall{60'000};

// What a caller turned away while a call is up or down is told: busy, in its own words.
std::string busyReplyFor(Connection& caller, const HeardCaller& heard) {
  if (caller.sealed && caller.sealed->session) {
    return caller.sealed->session->send.seal(seal::RecordType::busy);
  }
  if (heard.kind == HeardCaller::Kind::webCall) return web::errorReply(503);
  if (heard.greeted) return call::writeCallReply(call::CallReply::busy);
  return {};
}

}  // namespace

std::optional<std::string> TcpTransport::listen(int port) {
  // Already there: the port stays open, and the callers at its gate keep their place.
  if (port_.isOpen() && listeningPort() == port) {
    takingCallers_ = true;
    closePortAt_.reset();
    return std::nullopt;
  }
  closePortAt_.reset();
  if (auto reason = port_.open(port)) {
    if (log_) log_(*reason);
    return reason;
  }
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
  if (takingCallers_ || callFromPort_ || closePortAt_) return;
  for (const auto& [id, connection] : table_.entries()) {
    if (!connection.leaving && connection.stage == Connection::Stage::offered) return;
  }
  port_.close();
}

void TcpTransport::callFromPortEnded() {
  if (!std::exchange(callFromPort_, false)) return;
  if (!takingCallers_ && port_.isOpen()) closePortAt_ = lastNow_ + kServeAfterCall;
}

void TcpTransport::acceptCallers() {
  for (auto& [socket, from] : port_.accept(kAcceptsPerPoll, lastNow_)) {
    Connection caller;
    caller.socket = std::move(socket);
    caller.from = from;
    caller.deadline = lastNow_ + times_.gatePatience;
    ConnectionId id = table_.add(std::move(caller));
    auto admission = gate_.admit(id, from, lastNow_, table_);
    for (ConnectionId pushedOut : admission.pushedOut) {
      // Another modem whose code waited for the brake is told the line is busy: it may call
      // again; any other caller pushed out is simply let go.
      const Connection* out = table_.find(pushedOut);
      if (out && out->heldUntil && call::mayBeGreeting(out->heard)) {
        replyTo(pushedOut, call::writeCallReply(call::CallReply::busy));
      } else {
        table_.remove(pushedOut);
      }
    }
    if (!admission.admitted) {
      cutOff(id);
    } else {
      port_.configure(table_.find(id)->socket.get());
    }
  }
}

// The wrong codes of this wait are spent: the interpreter is to make a fresh one.
void TcpTransport::noteSpentCode() {
  if (!gate_.takeCodeSpent()) return;
  if (log_) {
    log_("someone is guessing the call code: " + std::to_string(CallerGate::kWrongCodeBudget) +
         " wrong codes in this wait, so it takes a new one");
  }
  events_.push_back({hayes::TransportEvent::Kind::callCodeSpent});
}

void TcpTransport::hearCaller(ConnectionId id) {
  Connection* caller = table_.find(id);
  for (;;) {
    // Read no further than a request head may go: what follows is the call's, if any.
    std::size_t room = web::kMaxRequestHead - std::min(web::kMaxRequestHead, caller->heard.size());
    char chunk[4096];
    ssize_t n =
        room == 0 ? 0 : ::recv(caller->socket.get(), chunk, std::min(room, sizeof chunk), 0);
    if (n > 0) {
      if (caller->web) {
        // A sealed page's messages: what they carry is heard, the rest answered or dropped.
        caller->web->receive(std::string_view(chunk, static_cast<std::size_t>(n)), caller->heard);
        caller->out.append(caller->web->takeOutput());
        caller->out.sendTo(caller->socket.get());
        if (caller->web->ended()) break;
      } else {
        caller->heard.append(chunk, static_cast<std::size_t>(n));
      }
      auto heard = gate_.judge(*caller, lastNow_);
      noteSpentCode();
      if (heard) {
        gate_.leave(id);
        return callerKnown(id, std::move(*heard));
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break;  // left before it was known (0), or the connection broke
  }
  gate_.leave(id);
  table_.remove(id);
}

void TcpTransport::callerKnown(ConnectionId id, HeardCaller heard) {
  Connection& caller = *table_.find(id);
  if (heard.kind == HeardCaller::Kind::reply) {
    return replyTo(id, std::move(heard.reply), std::move(heard.body));
  }
  if (resends_ && call() && callFromPort_ && heard.kind == HeardCaller::Kind::rawCall &&
      heard.sealed && heard.returning) {
    // The caller lost the call's connection before this side noticed: the new one replaces it.
    heardAcrossReturn_ += call()->heard;
    table_.remove(*std::exchange(call_, std::nullopt));
    if (takeBack(id, heard)) return;
  }
  if (takeBackUntil_) {
    if (takeBack(id, heard)) return;
    // While the call is down, the port waits for that caller alone.
    std::string busy = busyReplyFor(caller, heard);
    return busy.empty() ? cutOff(id) : replyTo(id, std::move(busy));
  }
  if (!takingCallers_ || heard.returning) {
    // Nobody answers now: a call is up, or was until just now. A page coming back to a call
    // that is not down here is told the same, and tries again.
    std::string busy = busyReplyFor(caller, heard);
    return busy.empty() ? cutOff(id) : replyTo(id, std::move(busy));
  }
  caller.stage = Connection::Stage::offered;
  caller.greeted = heard.greeted;
  caller.returnable = heard.returnable && offerReturns_;
  caller.heard = std::move(heard.firstBytes);
  if (heard.kind == HeardCaller::Kind::webCall) caller.handshake = std::move(heard.reply);
  hayes::TransportEvent arrived{hayes::TransportEvent::Kind::callerArrived, static_cast<int>(id)};
  arrived.resumable = caller.returnable;
  arrived.overNetwork = true;
  arrived.sealed = heard.sealed;
  events_.push_back(arrived);
}

void TcpTransport::expireCallers(hayes::Millis now) {
  std::vector<ConnectionId> late, due;
  for (const auto& [id, connection] : table_.entries()) {
    if (connection.leaving || connection.stage != Connection::Stage::atGate) continue;
    if (now >= connection.deadline) {
      late.push_back(id);
    } else if (connection.heldUntil && now >= *connection.heldUntil) {
      due.push_back(id);
    }
  }
  // Callers whose code waited for the brake are looked at again, one turn each.
  for (ConnectionId id : due) {
    Connection* caller = table_.find(id);
    if (!caller) continue;
    caller->heldUntil.reset();
    auto heard = gate_.judge(*caller, now);
    noteSpentCode();
    if (heard) {
      gate_.leave(id);
      callerKnown(id, std::move(*heard));
    }
  }
  for (ConnectionId id : late) {
    Connection& caller = *table_.find(id);
    gate_.leave(id);
    if (auto owed = gate_.timedOut(caller)) {
      replyTo(id, std::move(owed->reply));
    } else {
      table_.remove(id);
    }
  }
}

// The answer goes out, then the connection ends; the far side's last bytes are read and
// dropped meanwhile, so the end is orderly. Slow readers cannot pile answers up: past the caps
// the oldest answer from the same address goes, then the oldest of all.
void TcpTransport::replyTo(ConnectionId id, std::string reply,
                           std::shared_ptr<const std::string> body) {
  Connection& caller = *table_.find(id);
  if (caller.web) {
    // A sealed page's answer goes in a message, and its WebSocket closes after it.
    if (!reply.empty()) caller.web->send(reply);
    caller.web->close();
    reply = caller.web->takeOutput();
    caller.web.reset();
  }
  caller.sealed.reset();
  std::size_t fromAddress = 0, all = 0;
  std::optional<ConnectionId> oldestFromAddress, oldest;
  for (const auto& [other, connection] : table_.entries()) {
    if (connection.leaving || connection.stage != Connection::Stage::closing || !connection.reply) {
      continue;
    }
    ++all;
    if (!oldest) oldest = other;
    if (connection.from == caller.from) {
      ++fromAddress;
      if (!oldestFromAddress) oldestFromAddress = other;
    }
  }
  if (fromAddress >= kRepliesPerAddress) {
    table_.remove(*oldestFromAddress);
  } else if (all >= kMaxReplies) {
    table_.remove(*oldest);
  }
  caller.stage = Connection::Stage::closing;
  caller.reply = true;
  caller.deadline = lastNow_ + kReplyLimit;
  std::string().swap(caller.heard);
  std::string().swap(caller.handshake);
  caller.head = web::HeadReader();
  caller.out.append(reply);
  caller.out.append(std::move(body));
  serviceClosing(id, POLLOUT, lastNow_);
}

// A reset, not an orderly end: the caller learns at once that nobody will talk to it.
void TcpTransport::cutOff(ConnectionId id) {
  if (Connection* caller = table_.find(id)) {
    linger cut{1, 0};
    ::setsockopt(caller->socket.get(), SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
  }
  table_.remove(id);
}

void TcpTransport::answer(int caller) {
  auto id = static_cast<ConnectionId>(caller);
  Connection* offered = table_.find(id);
  if (!offered || offered->stage != Connection::Stage::offered) {
    // Gone already: the call that was to be ends at once.
    events_.push_back({hayes::TransportEvent::Kind::callEnded});
    closePortIfUnused();
    return;
  }
  makeCall(id);
  callFromPort_ = true;
  callReturnable_ = offered->returnable;
  answeredOn_ = listeningPort();
  if (offered->sealed) {
    startSealedCall(*offered);
    sendRecord(*offered, offered->returnable ? seal::RecordType::acceptedReturnable
                                             : seal::RecordType::accepted);
    if (callReturnable_) returnSecret_ = offered->sealed->session->returnSecret;
    startRecords(callReturnable_ && !offered->web);
    // Its caller may bring it back at any time, before this side notices it was lost.
    if (resends_) gate_.expectReturn(returnSecret_);
  } else if (offered->greeted) {
    offered->out.append(call::writeCallReply(call::CallReply::accepted, offered->returnable));
  }
  if (!offered->handshake.empty()) startWebCall(*offered);
  flushCall();
  if (Connection* line = call(); line && line->web && line->web->ended()) webCallClosed();
}

void TcpTransport::startWebCall(Connection& caller) {
  caller.out.append(caller.handshake);
  std::string().swap(caller.handshake);
  caller.web = std::make_unique<web::WebSocketCall>();
  caller.heartbeat.emplace(lastNow_, times_);
  std::string line;
  caller.web->receive(std::exchange(caller.heard, {}), line);
  caller.heard = std::move(line);
  caller.out.append(caller.web->takeOutput());
}

// The answered (or returned) sealed caller's bytes after its exchange are records, to be opened
// as the call reads; the call beats from now on.
void TcpTransport::startSealedCall(Connection& caller) {
  caller.sealed->session->receive.feed(caller.heard);
  std::string().swap(caller.heard);
  caller.heartbeat.emplace(lastNow_, times_);
}

void TcpTransport::refuse(int caller) {
  auto id = static_cast<ConnectionId>(caller);
  Connection* offered = table_.find(id);
  if (!offered || offered->stage != Connection::Stage::offered) return;
  if (offered->sealed) {
    replyTo(id, offered->sealed->session->send.seal(seal::RecordType::busy));
  } else if (!offered->handshake.empty()) {
    replyTo(id, web::errorReply(503));  // a browser is told in words: the line is busy
  } else if (offered->greeted) {
    replyTo(id, call::writeCallReply(call::CallReply::busy));
  } else {
    cutOff(id);
  }
  closePortIfUnused();
}

}  // namespace riverlink::line::virtual_modem::transport
