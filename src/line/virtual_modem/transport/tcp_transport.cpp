/*
 * Runs the modem's network side as one poll loop: preparePoll lists the sockets to wait for,
 * servicePoll acts on what poll() reported, and nextDeadline says when to wake if no socket has
 * news. servicePoll must get the same vector preparePoll filled, because it finds its entries by
 * position. What happens is queued in events_ until takeEvents hands it over. A dial goes from the
 * dialler through dialProgress, and becomes a greeting, a plain call or a failure.
 */
#include "line/virtual_modem/transport/tcp_transport.h"

#include <sys/socket.h>

#include <algorithm>

namespace riverlink::line::virtual_modem::transport {

// The dialler is given the member log_, since the parameter has been moved from by then; log_ must
// stay declared before dialler_ for this to work.
TcpTransport::TcpTransport(std::function<void(const std::string&)> log, std::string nameServers,
                           web::PageFiles pages, const hayes::CallTimes& times)
    : log_(std::move(log)),
      times_(times),
      dialler_(std::move(nameServers), log_, times.networkSilence),
      port_(times.networkSilence),
      gate_(std::move(pages), times) {
  // Both fields are read whenever the gate asks, not now. While a dropped call is held for its
  // caller, the answer is false even if takingCallers_ is set.
  gate_.answerWhile([this] { return takingCallers_ && !takeBackUntil_; });
}

TcpTransport::~TcpTransport() {
  endCallsInOrder();
}

// Dialling ---------------------------------------------------------------------------------------

void TcpTransport::dial(const std::string& host, int port) {
  cancelDial();
  // Kept beyond this dial: redialStep dials the same number after a drop, and comeBackAddress
  // writes it out.
  dialledHost_ = host;
  dialledPort_ = port;
  dialler_.dial(host, port);
  dialProgress();
}

void TcpTransport::cancelDial() {
  dialler_.cancel();
  // The exchange empties the field before the removal, so no id of a removed connection stays
  // behind.
  if (greetingDial_) table_.remove(*std::exchange(greetingDial_, std::nullopt));
  // A dial that got through but was not yet reported is cut off too.
  auto outcome = [](hayes::TransportEvent::Kind kind) {
    return [kind](const hayes::TransportEvent& event) { return event.kind == kind; };
  };
  // A dialConnected still queued means the interpreter has not heard of this call, so it can go
  // silently. Once takeEvents has handed the event over, nothing is erased here and the call stays
  // up.
  if (std::erase_if(events_, outcome(hayes::TransportEvent::Kind::dialConnected)) && call_) {
    table_.remove(*std::exchange(call_, std::nullopt));
  }
  // A failure left in the queue would be taken for the result of the next dial.
  std::erase_if(events_, outcome(hayes::TransportEvent::Kind::dialFailed));
}

void TcpTransport::dialProgress() {
  auto outcome = dialler_.takeOutcome();
  if (!outcome) return;
  // While a dropped call is being redialled, a failure is no dialFailed: redialFailed counts the
  // attempt and sets the next one.
  if (redial_) {
    if (!outcome->socket || !returnSecret_) return redialFailed();
    return greet(std::move(outcome->socket));
  }
  if (!outcome->socket) {
    events_.push_back({hayes::TransportEvent::Kind::dialFailed, 0, outcome->failure,
                       outcome->triedIpv4, outcome->triedIpv6});
    return;
  }
  // With a code to greet with, no dialConnected is queued here, as the far side has yet to accept.
  if (greeting_) return greet(std::move(outcome->socket));
  dialledThrough(std::move(outcome->socket), true);
}

void TcpTransport::dialledThrough(os::UniqueFd socket, bool overNetwork) {
  Connection connection;
  connection.stage = Connection::Stage::call;
  // The address must be read before the socket is moved away in the next statement.
  connection.from = call::peerAddressOf(socket.get());
  connection.socket = std::move(socket);
  makeCall(table_.add(std::move(connection)));
  hayes::TransportEvent connected{hayes::TransportEvent::Kind::dialConnected};
  connected.overNetwork = overNetwork;
  events_.push_back(connected);
}

// Polling --------------------------------------------------------------------------------------

void TcpTransport::preparePoll(std::vector<pollfd>& fds, CallInterest interest) {
  table_.sweep();
  // The vector may hold others' entries already. If it has 2, watched_[0] stands for fds[2].
  firstFd_ = fds.size();
  watched_.clear();
  auto add = [&](int fd, short events, Role role, ConnectionId id) {
    fds.push_back({fd, events, 0});
    watched_.push_back({role, id});
  };
  if (port_.wantsPoll(lastNow_)) add(port_.fd(), POLLIN, Role::listener, 0);
  deliverAtOnce_ = false;
  for (auto& [id, connection] : table_.entries()) {
    int events = 0;
    switch (connection.stage) {
      case Connection::Stage::atGate:
      case Connection::Stage::greeting:
        // A sealed exchange's answer may still be on its way.
        events = POLLIN;
        if (!connection.out.empty()) events |= POLLOUT;
        break;
      case Connection::Stage::offered:
        // Only watched for hanging up; what it sends waits for the answer.
        events = POLLRDHUP;
        break;
      case Connection::Stage::call:
        // A far side that leaves its queue full is not read until it takes some.
        events = interest == CallInterest::watch ? POLLRDHUP
                 : interest == CallInterest::read && connection.out.size() < kCallQueueLimit
                     ? POLLIN
                     : 0;
        if (!connection.out.empty()) events |= POLLOUT;
        // The answered caller's first bytes are there already; no need to wait for more.
        deliverAtOnce_ = (!connection.heard.empty() || recordWaiting(connection)) &&
                         interest == CallInterest::read;
        break;
      case Connection::Stage::closing:
        events = POLLIN;
        if (!connection.out.empty()) events |= POLLOUT;
        break;
    }
    // Added even when events is 0, so that errors are still reported for it.
    add(connection.socket.get(), static_cast<short>(events), Role::connection, id);
  }
  // The dialler's entries come after those of the table, which it does not know of.
  dialler_.preparePoll(fds);
}

void TcpTransport::servicePoll(std::span<const pollfd> fds, hayes::Millis now, std::size_t room,
                               std::string& received) {
  lastNow_ = now;
  const std::size_t receivedBefore = received.size();
  // Taken out, so a second call without a new preparePoll finds no old entries to act on.
  auto watched = std::exchange(watched_, {});
  for (std::size_t k = 0; k < watched.size() && firstFd_ + k < fds.size(); ++k) {
    short revents = fds[firstFd_ + k].revents;
    auto [role, id] = watched[k];
    if (role == Role::listener) {
      if (revents != 0) acceptCallers();
      continue;
    }
    Connection* connection = table_.find(id);
    if (!connection) continue;  // ended earlier in this pass
    switch (connection->stage) {
      case Connection::Stage::atGate:
      case Connection::Stage::greeting:
        if ((revents & POLLOUT) &&
            connection->out.sendTo(connection->socket.get()) == SendQueue::Sent::broken) {
          revents = static_cast<short>(revents | POLLERR);  // heard as the end it is
        }
        // Errors and hang-ups go to the handler too, not only data.
        if (revents & ~POLLOUT) {
          if (connection->stage == Connection::Stage::atGate) {
            hearCaller(id);
          } else {
            hearGreetingReply(id);
          }
        }
        break;
      case Connection::Stage::offered:
        // The interpreter goes on waiting, on the port as it is.
        if (revents != 0) {
          // Only POLLRDHUP was asked for, so any report here is a hang-up or an error, never just
          // bytes waiting.
          gate_.leave(id);
          table_.remove(id);
          events_.push_back({hayes::TransportEvent::Kind::callerLeft, static_cast<int>(id)});
          closePortIfUnused();
        }
        break;
      case Connection::Stage::call:
        // Flushing or reading may end the call, so call() is asked again before each further step.
        if (revents & POLLOUT) flushCall();
        if ((revents & POLLIN) && call()) readCall(room, received);
        // Hung up while the call was held in command state, or reset.
        if (call() && (revents & (POLLRDHUP | POLLERR | POLLHUP)) && !(revents & POLLIN)) {
          // A sealed call's end is orderly only with its hang-up record, which is looked for.
          if (connection->sealed) {
            hearSealedEnd();
          } else {
            // POLLRDHUP alone counts as a hang-up; together with POLLERR, or with POLLHUP only,
            // the call broke.
            callBroken((revents & POLLRDHUP) && !(revents & POLLERR));
          }
        }
        break;
      case Connection::Stage::closing:
        serviceClosing(id, revents, now);
        break;
    }
  }
  dialler_.servicePoll(fds);
  dialProgress();
  std::size_t taken = received.size() - receivedBefore;
  // Bytes already held in memory raise no poll event, so they are fetched here. With room for 100
  // and 30 taken above, 70 more may follow.
  if (auto* line = call(); line && (!line->heard.empty() || recordWaiting(*line)) && room > taken) {
    readCall(room - taken, received);
  }
  // Time limits come after the sockets, so an answer that arrived in this pass is heard before its
  // deadline is applied.
  expireCallers(now);
  expireGreeting(now);
  redialStep(now);
  expireTakeBack(now);
  // Connections on their way out are cut when their time is up, even if poll said nothing.
  for (auto& [id, connection] : table_.entries()) {
    if (connection.stage == Connection::Stage::closing && !connection.leaving &&
        now >= connection.deadline) {
      table_.remove(id);
    }
  }
  if (closePortAt_ && now >= *closePortAt_) {
    // Left set, a past time would make nextDeadline ask for an immediate wake-up again and again.
    closePortAt_.reset();
    closePortIfUnused();
  }
  keepCallAlive(now);
  table_.sweep();
}

// Gives the earliest moment something is due, or none. A step in servicePoll that depends on time
// needs its moment here, or it runs late on a quiet network.
std::optional<hayes::Millis> TcpTransport::nextDeadline() const {
  std::optional<hayes::Millis> next;
  auto consider = [&next](hayes::Millis due) { next = next ? std::min(*next, due) : due; };
  if (closePortAt_) consider(*closePortAt_);
  if (auto rest = port_.restUntil(lastNow_)) consider(*rest);
  if (auto due = returnDeadline()) consider(*due);
  if (deliverAtOnce_) consider(lastNow_);
  if (resends_ && call_ && table_.find(*call_)) {
    // When a quiet far side is brought back (once past, it was).
    const hayes::Millis silent = lastHeard_ + times_.beatInterval + times_.quietAfter;
    // Past moments are left out, or poll() would return at once each time.
    if (silent > lastNow_) consider(silent);
    if (waitingAckSince_) {
      // Counts from the later of the two: waiting since 5000, last heard at 7000 and a quietAfter
      // of 3000 give 10000, not 8000.
      const hayes::Millis unanswered = std::max(*waitingAckSince_, lastHeard_) + times_.quietAfter;
      if (unanswered > lastNow_) consider(unanswered);
    }
  } else if (resends_ && !dropTold_ && (redial_ || takeBackUntil_)) {
    consider(lastHeard_ + times_.beatSilence);  // the drop is told
  }
  // The dialler tells a remaining duration, not a moment, hence the sum.
  if (auto left = dialler_.timeLeft()) consider(lastNow_ + *left);
  for (const auto& [id, connection] : table_.entries()) {
    if (connection.leaving) continue;
    if (connection.stage == Connection::Stage::atGate ||
        connection.stage == Connection::Stage::greeting ||
        connection.stage == Connection::Stage::closing) {
      consider(connection.deadline);
    }
    if (connection.stage == Connection::Stage::call && connection.heartbeat) {
      consider(connection.heartbeat->nextDeadline());
    }
    if (connection.stage == Connection::Stage::atGate && connection.heldUntil) {
      consider(*connection.heldUntil);
    }
  }
  return next;
}

std::vector<hayes::TransportEvent> TcpTransport::takeEvents() {
  // Leaves the queue empty, so each event is handed over once.
  return std::exchange(events_, {});
}

TcpTransport::Holding TcpTransport::holding() const {
  Holding holding;
  for (const auto& [id, connection] : table_.entries()) {
    if (connection.leaving) continue;
    ++holding.connections;
    // Adds 1 when the comparison holds, else 0.
    holding.waiting += connection.stage == Connection::Stage::atGate;
    holding.replies += connection.stage == Connection::Stage::closing && connection.reply;
    holding.bytes += connection.heldBytes();
  }
  return holding;
}

}  // namespace riverlink::line::virtual_modem::transport
