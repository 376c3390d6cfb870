#include "line/virtual_modem/transport/caller_gate.h"

#include <sys/socket.h>

#include <algorithm>

#include "line/virtual_modem/call/call_greeting.h"
#include "line/virtual_modem/web/http_head.h"

namespace riverlink::line::virtual_modem::transport {

namespace {

// The longest method name taken for HTTP ("OPTIONS", "M-SEARCH" and the like are shorter).
constexpr std::size_t kMaxMethod = 16;

bool isMethodCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

HeardCaller replyOf(std::string reply, std::shared_ptr<const std::string> body = {}) {
  return {HeardCaller::Kind::reply, {}, std::move(reply), std::move(body)};
}

// One that spoke and hung up at once (a probe) is no call.
bool hungUp(const Connection& caller) {
  char next;
  return ::recv(caller.socket.get(), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// A few dozen bytes to a caller at the gate, on their way at once; the socket takes them whole
// unless the caller reads nothing, and then the rest goes as poll allows.
void sendNow(Connection& caller, std::string_view bytes) {
  sendStream(caller, bytes);
  caller.out.sendTo(caller.socket.get());
}

}  // namespace

CallerKind classifyFirstBytes(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && i <= kMaxMethod && isMethodCharacter(bytes[i])) ++i;
  if (i == bytes.size() && i <= kMaxMethod) return CallerKind::undecided;
  if (i > 0 && i <= kMaxMethod && bytes[i] == ' ') return CallerKind::http;
  return CallerKind::raw;
}

namespace {

std::size_t limitOf(const call::PeerNetwork& network) {
  switch (network.length) {
    case 56:
      return CallerGate::kWaitingPer56;
    case 48:
      return CallerGate::kWaitingPer48;
    default:
      return CallerGate::kWaitingPerAddress;
  }
}

}  // namespace

void CallerGate::count(ConnectionId id, const call::PeerAddress& from, bool in) {
  for (const auto& network : call::networksOf(from)) {
    auto& waiting = networks_[network];
    if (in) {
      waiting.push_back(id);  // ids only grow: the list stays oldest first
    } else {
      std::erase(waiting, id);
      if (waiting.empty()) networks_.erase(network);
    }
  }
}

std::size_t CallerGate::countOf(const call::PeerNetwork& network) const {
  auto found = networks_.find(network);
  return found == networks_.end() ? 0 : found->second.size();
}

// The caller of `network` that waited longest, of those whose code does not wait for the brake
// and, with `spareYoung`, past their first seconds. With `takeHeld`, when there is none, the
// caller whose code waits longest still for its turn.
std::optional<ConnectionId> CallerGate::oldestPushable(const call::PeerNetwork& network,
                                                       hayes::Millis now,
                                                       const ConnectionTable& callers,
                                                       bool spareYoung, bool takeHeld) const {
  auto found = networks_.find(network);
  if (found == networks_.end()) return std::nullopt;
  std::optional<ConnectionId> latestHeld;
  hayes::Millis latestTurn{0};
  for (ConnectionId id : found->second) {
    if (spareYoung && now - waiters_.at(id).since < kKeepPlace) break;  // and all after it
    const Connection* caller = callers.find(id);
    if (!caller || !caller->heldUntil) return id;
    if (!latestHeld || *caller->heldUntil > latestTurn) {
      latestHeld = id;
      latestTurn = *caller->heldUntil;
    }
  }
  return takeHeld ? latestHeld : std::nullopt;
}

std::optional<ConnectionId> CallerGate::mostBraked(hayes::Millis now) const {
  std::optional<ConnectionId> most;
  hayes::Millis latest = now;
  for (const auto& [id, waiter] : waiters_) {
    if (auto turn = brake_.nextLook(waiter.from, now); turn > latest) {
      latest = turn;
      most = id;
    }
  }
  return most;
}

CallerGate::Admission CallerGate::admit(ConnectionId id, const call::PeerAddress& from,
                                        hayes::Millis now, const ConnectionTable& callers) {
  Admission admission;
  auto pushOut = [&](ConnectionId out) {
    admission.pushedOut.push_back(out);
    leave(out);
  };
  // Its own networks' shares first: only a caller of the same network makes room, whatever
  // its age, since that network keeps others waiting.
  for (const auto& network : call::networksOf(from)) {
    if (countOf(network) < limitOf(network)) continue;
    auto out = oldestPushable(network, now, callers, false, false);
    if (!out) return {false, std::move(admission.pushedOut)};
    pushOut(*out);
  }
  if (waiters_.size() >= kMaxWaiting) {
    // The busiest network; of those as busy, the one whose caller has waited longest.
    const call::PeerNetwork own = call::widestNetworkOf(from);
    std::optional<call::PeerNetwork> busiest;
    std::size_t most = 0;
    for (const auto& [other, waiter] : waiters_) {
      auto network = call::widestNetworkOf(waiter.from);
      if (std::size_t n = countOf(network); n > most) {
        most = n;
        busiest = network;
      }
    }
    if (!busiest || countOf(own) >= most) return {false, std::move(admission.pushedOut)};
    // A caller alone in its network keeps its place for its first seconds (the friend who
    // typed the code a moment ago is not pushed out before its bytes are read), and until its
    // turn if the brake holds its code. Of a network with more waiting, the one whose turn is
    // furthest goes when all wait for theirs: guesses from many networks cannot fill the gate.
    auto out = oldestPushable(*busiest, now, callers, most == 1, most > 1);
    // A newcomer from a network that has given no wrong code takes the place of the caller whose
    // network the brake holds longest: among guessers from more networks than the gate has
    // places, the friend is the one with a clean record.
    if (!out && !brake_.suspects(from, now)) out = mostBraked(now);
    if (!out) return {false, std::move(admission.pushedOut)};
    pushOut(*out);
  }
  waiters_.emplace(id, Waiter{from, now});
  count(id, from, true);
  return admission;
}

void CallerGate::leave(ConnectionId id) {
  auto found = waiters_.find(id);
  if (found == waiters_.end()) return;
  const call::PeerAddress from = found->second.from;
  waiters_.erase(found);
  count(id, from, false);
}

std::size_t CallerGate::waitingFrom(const call::PeerAddress& from) const {
  return countOf(call::networksOf(from).front());
}

void CallerGate::expectCode(std::optional<hayes::CallCode> code) {
  if (code == code_) return;
  code_ = code;
  wrongCodes_ = 0;
  spent_ = false;
}

CallerGate::Verdict CallerGate::checkCode(Connection& caller,
                                          const std::optional<hayes::CallCode>& given,
                                          hayes::Millis now) {
  if (auto wait = awaitTurn(caller, now)) return *wait;
  return judged(caller, given && code_ && *given == *code_, now);
}

std::optional<CallerGate::Verdict> CallerGate::awaitTurn(Connection& caller, hayes::Millis now) {
  // A spent code is no code: nothing is looked at until the fresh one comes.
  if (spent_) {
    caller.heldUntil.reset();
    return Verdict::wrong;
  }
  hayes::Millis turn = brake_.nextLook(caller.from, now);
  if (turn <= now) return std::nullopt;
  caller.heldUntil = turn;
  caller.deadline = std::max(caller.deadline, turn + patience_);
  return Verdict::held;
}

CallerGate::Verdict CallerGate::judged(Connection& caller, bool right, hayes::Millis now) {
  caller.heldUntil.reset();
  brake_.looked(caller.from, right, now);
  if (!right && ++wrongCodes_ >= kWrongCodeBudget) spent_ = spentNews_ = true;
  return right ? Verdict::right : Verdict::wrong;
}

void CallerGate::proved(Connection& caller, hayes::Millis now) {
  brake_.looked(caller.from, true, now);
  // The exchange's guess was counted when it was answered; it was the friend's after all. Had
  // that count spent the code, it is not spent.
  if (wrongCodes_ > 0 && wrongCodes_-- == kWrongCodeBudget) spent_ = spentNews_ = false;
}

// A plain greeting: a built-in modem that has a code sends the sealed one, so this one comes
// only where no code is asked, and rings.
std::optional<HeardCaller> CallerGate::judgeGreeting(Connection& caller) {
  auto greeting = call::readGreeting(caller.heard);
  using State = call::GreetingReading::State;
  if (greeting.state == State::incomplete) return std::nullopt;
  // With a code asked, only the sealed exchange tests it: a code in the clear is never looked
  // at, so it tells nobody on the path whether it was right.
  if (greeting.state == State::malformed || code_) return replyOf({});
  if (hungUp(caller)) return replyOf({});
  HeardCaller heard{HeardCaller::Kind::rawCall, caller.heard.substr(greeting.size), {}, {}};
  heard.greeted = true;
  heard.returnable = greeting.returnable;
  return heard;
}

// A sealed caller: its greeting, answered at once unless the brake holds its address back, then
// its confirmation (or, coming back, its proof). Every exchange answered counts as a wrong code
// until the caller's confirmation shows it right: a caller that takes the answer and leaves
// could test codes on it offline, so it has used its guess.
std::optional<HeardCaller> CallerGate::judgeSealed(Connection& caller, hayes::Millis now) {
  using seal::AnswererExchange;
  if (!caller.sealed) {
    const auto greeting = AnswererExchange::readGreeting(caller.heard);
    if (greeting == AnswererExchange::Greeting::incomplete) return std::nullopt;
    if (greeting == AnswererExchange::Greeting::malformed) return replyOf({});
    if (greeting == AnswererExchange::Greeting::returning) {
      // Nothing of that call waits here: busy, as for a dial that came too soon.
      // A call this side ended while it was down: its caller hears so, and dials no more. No
      // code is tested either way.
      if (!returnSecret_ && endedSecret_) {
        return replyOf(seal::callOverReply(caller.heard, *endedSecret_));
      }
      if (!returnSecret_) return replyOf(std::string(seal::kBusyReply));
      auto sealed = std::make_unique<SealedLine>();
      sealed->answererReturn = std::make_unique<seal::AnswererReturn>(
          std::string_view(caller.heard).substr(0, seal::kReturnGreetingSize), *returnSecret_);
      sealed->greetingSize = seal::kReturnGreetingSize;
      sealed->returning = true;
      caller.sealed = std::move(sealed);
      sendNow(caller, caller.sealed->answererReturn->reply());
    } else {
      // A waiting side that asks no code has none to test the caller's against.
      if (!code_) return replyOf({});
      // A call is up, or down and waiting for its own caller: nothing is tested.
      if (!takingCallers() || returnSecret_) return replyOf(std::string(seal::kBusyReply));
      if (auto verdict = awaitTurn(caller, now)) {
        if (*verdict == Verdict::held) return std::nullopt;
        return replyOf({});  // the code is spent: none is right until the fresh one comes
      }
      const std::string_view greetingBytes =
          std::string_view(caller.heard).substr(0, seal::kSealedGreetingSize);
      auto sealed = std::make_unique<SealedLine>();
      sealed->answererExchange =
          std::make_unique<AnswererExchange>(greetingBytes, code_->letters());
      sealed->greetingSize = seal::kSealedGreetingSize;
      sealed->returnable = AnswererExchange::offersReturn(greetingBytes);
      const std::string reply = sealed->answererExchange->reply();
      if (reply.empty()) return replyOf({});  // no point of the group: no code was tested
      caller.sealed = std::move(sealed);
      judged(caller, false, now);
      sendNow(caller, reply);
    }
  }
  SealedLine& sealed = *caller.sealed;
  const std::string_view rest = std::string_view(caller.heard).substr(sealed.greetingSize);
  std::size_t used = 0;
  if (sealed.answererExchange) {
    switch (sealed.answererExchange->hear(rest)) {
      case AnswererExchange::State::incomplete:
        return std::nullopt;
      case AnswererExchange::State::wrongCode:
        return replyOf({});
      case AnswererExchange::State::through:
        break;
    }
    proved(caller, now);
    sealed.session.emplace(sealed.answererExchange->session());
    used = sealed.answererExchange->used();
    sealed.answererExchange.reset();
  } else if (sealed.answererReturn) {
    switch (sealed.answererReturn->hear(rest)) {
      case seal::AnswererReturn::State::incomplete:
        return std::nullopt;
      case seal::AnswererReturn::State::refused:
        return replyOf({});
      case seal::AnswererReturn::State::through:
        break;
    }
    sealed.session.emplace(sealed.answererReturn->session());
    used = sealed.answererReturn->used();
    sealed.answererReturn.reset();
  } else {
    return std::nullopt;  // through already, and waits for the transport
  }
  if (!caller.web && hungUp(caller)) return replyOf({});
  HeardCaller heard{
      HeardCaller::Kind::rawCall, caller.heard.substr(sealed.greetingSize + used), {}, {}};
  heard.sealed = true;
  heard.returnable = sealed.returnable;
  heard.returning = sealed.returning;
  return heard;
}

// A page's sealed call: its WebSocket is taken at once, and what its messages carry is judged
// as a sealed caller's bytes are.
std::optional<HeardCaller> CallerGate::judgeSealedPage(Connection& caller, hayes::Millis now,
                                                       std::string upgrade, std::size_t headSize) {
  if (!takingCallers() && !returnSecret_) return replyOf(web::errorReply(503));
  const std::string after = caller.heard.substr(headSize);
  std::string().swap(caller.heard);
  caller.head = web::HeadReader();
  sendNow(caller, upgrade);
  caller.web = std::make_unique<web::WebSocketCall>();
  caller.web->receive(after, caller.heard);
  sendNow(caller, caller.web->takeOutput());
  if (caller.web->ended()) return replyOf({});
  return judgePage(caller, now);
}

// The bytes a sealed page's messages carried so far.
std::optional<HeardCaller> CallerGate::judgePage(Connection& caller, hayes::Millis now) {
  if (caller.heard.empty()) return std::nullopt;
  if (!seal::AnswererExchange::mayBeSealed(caller.heard)) return replyOf({});
  return judgeSealed(caller, now);
}

// A terminal program: its first line is the code, and what follows it the call's first bytes.
// A line that is no code at all is no guess, just a stranger: let go at once.
std::optional<HeardCaller> CallerGate::judgeCodeLine(Connection& caller, hayes::Millis now) {
  auto line = call::readCodeLine(caller.heard);
  using State = call::CodeLineReading::State;
  if (line.state == State::incomplete) return std::nullopt;
  auto given = line.state == State::complete ? hayes::parseCallCode(line.text) : std::nullopt;
  if (!given) return replyOf({});
  switch (checkCode(caller, given, now)) {
    case Verdict::held:
      return std::nullopt;
    case Verdict::wrong:
      return replyOf({});
    case Verdict::right:
      break;
  }
  if (hungUp(caller)) return replyOf({});
  return HeardCaller{HeardCaller::Kind::rawCall, caller.heard.substr(line.size), {}, {}};
}

std::optional<HeardCaller> CallerGate::judgeRequest(Connection& caller, hayes::Millis now) {
  // Each byte is parsed once, however finely the caller cuts its head.
  const web::HeadReading& head =
      caller.head.feed(std::string_view(caller.heard).substr(caller.head.taken()));
  using State = web::HeadReading::State;
  if (head.state == State::incomplete) return std::nullopt;
  if (head.state != State::complete) {
    return replyOf(web::errorReply(head.state == State::tooLarge ? 431 : 400));
  }
  // With a code asked, a page calls sealed, and its exchange tests the code; a code in the path
  // is never looked at.
  web::CallPermit permit = code_ ? web::CallPermit::codeAsked : web::CallPermit::noCodeAsked;
  auto answer = web::answerRequest(head.request, files_, permit, offerReturns_);
  if (answer.kind == web::WebAnswer::Kind::reply) {
    return replyOf(std::move(answer.bytes), std::move(answer.body));
  }
  if (answer.sealed) return judgeSealedPage(caller, now, std::move(answer.bytes), head.headSize);
  HeardCaller heard{
      HeardCaller::Kind::webCall, caller.heard.substr(head.headSize), std::move(answer.bytes), {}};
  heard.returnable = answer.resumable;
  heard.returning = answer.returning;
  return heard;
}

std::optional<HeardCaller> CallerGate::judge(Connection& caller, hayes::Millis now) {
  if (caller.web) return judgePage(caller, now);
  if (caller.sealed) return judgeSealed(caller, now);
  const bool sealed = seal::AnswererExchange::mayBeSealed(caller.heard);
  const bool plain = call::mayBeGreeting(caller.heard);
  if (sealed && plain) return std::nullopt;  // the marks' common start: not yet told apart
  if (sealed) return judgeSealed(caller, now);
  if (plain) return judgeGreeting(caller);
  switch (classifyFirstBytes(caller.heard)) {
    case CallerKind::undecided:
      return std::nullopt;
    case CallerKind::raw:
      if (code_) return judgeCodeLine(caller, now);
      if (hungUp(caller)) return replyOf({});
      return HeardCaller{HeardCaller::Kind::rawCall, std::move(caller.heard), {}, {}};
    case CallerKind::http:
      break;
  }
  return judgeRequest(caller, now);
}

std::optional<HeardCaller> CallerGate::timedOut(const Connection& caller) const {
  // A silent caller is just let go, and so is a terminal's line, a greeting or a sealed exchange
  // not finished in time; a modem whose whole greeting waited is told the line is busy, and a
  // request begun and not finished in time is told so.
  if (caller.heard.empty() || caller.sealed) return std::nullopt;
  if (seal::AnswererExchange::mayBeSealed(caller.heard)) {
    if (seal::AnswererExchange::readGreeting(caller.heard) !=
        seal::AnswererExchange::Greeting::fresh) {
      return replyOf({});
    }
    return replyOf(std::string(seal::kBusyReply));
  }
  if (caller.web) return std::nullopt;
  if (call::mayBeGreeting(caller.heard)) {
    if (call::readGreeting(caller.heard).state != call::GreetingReading::State::complete) {
      return replyOf({});
    }
    return replyOf(call::writeCallReply(call::CallReply::busy));
  }
  if (classifyFirstBytes(caller.heard) != CallerKind::http) return replyOf({});
  return replyOf(web::errorReply(408));
}

}  // namespace riverlink::line::virtual_modem::transport
