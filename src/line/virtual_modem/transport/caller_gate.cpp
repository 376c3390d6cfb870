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

}  // namespace

CallerKind classifyFirstBytes(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && i <= kMaxMethod && isMethodCharacter(bytes[i])) ++i;
  if (i == bytes.size() && i <= kMaxMethod) return CallerKind::undecided;
  if (i > 0 && i <= kMaxMethod && bytes[i] == ' ') return CallerKind::http;
  return CallerKind::raw;
}

std::vector<ConnectionId> CallerGate::admit(ConnectionId id, const call::PeerAddress& from) {
  std::vector<ConnectionId> pushedOut;
  auto pushOutOldest = [&](std::map<call::PeerAddress, AddressRecord>::iterator record) {
    pushedOut.push_back(record->second.waiting.front());
    record->second.waiting.pop_front();
    --waiting_;
    if (record->second.waiting.empty()) addresses_.erase(record);
  };
  auto own = addresses_.find(from);
  if (own != addresses_.end() && own->second.waiting.size() >= kWaitingPerAddress) {
    pushOutOldest(own);
  }
  if (waiting_ >= kMaxWaiting) {
    // The address with the most waiting; of those, the one whose caller has waited longest.
    auto busiest =
        std::max_element(addresses_.begin(), addresses_.end(), [](const auto& a, const auto& b) {
          const auto &x = a.second.waiting, &y = b.second.waiting;
          return x.size() < y.size() || (x.size() == y.size() && x.front() > y.front());
        });
    pushOutOldest(busiest);
  }
  addresses_[from].waiting.push_back(id);
  ++waiting_;
  return pushedOut;
}

void CallerGate::leave(ConnectionId id, const call::PeerAddress& from) {
  auto record = addresses_.find(from);
  if (record == addresses_.end()) return;
  auto& queue = record->second.waiting;
  auto found = std::find(queue.begin(), queue.end(), id);
  if (found == queue.end()) return;
  queue.erase(found);
  --waiting_;
  if (queue.empty()) addresses_.erase(record);
}

std::size_t CallerGate::waitingFrom(const call::PeerAddress& from) const {
  auto record = addresses_.find(from);
  return record == addresses_.end() ? 0 : record->second.waiting.size();
}

CallerGate::Verdict CallerGate::checkCode(Connection& caller,
                                          const std::optional<hayes::CallCode>& given,
                                          hayes::Millis now) {
  const std::string address = caller.from.text();
  hayes::Millis turn = brake_.nextLook(address, now);
  if (turn > now) {
    caller.heldUntil = turn;
    return Verdict::held;
  }
  caller.heldUntil.reset();
  bool right = given && code_ && *given == *code_;
  brake_.looked(address, right, now);
  return right ? Verdict::right : Verdict::wrong;
}

// Another built-in modem: its code decides, and its reply says what became of it.
std::optional<HeardCaller> CallerGate::judgeGreeting(Connection& caller, hayes::Millis now) {
  auto greeting = call::readGreeting(caller.heard);
  using State = call::GreetingReading::State;
  if (greeting.state == State::incomplete) return std::nullopt;
  if (greeting.state == State::malformed) return replyOf({});
  if (code_) {
    switch (checkCode(caller, hayes::parseCallCode(greeting.code), now)) {
      case Verdict::held:
        return std::nullopt;
      case Verdict::wrong:
        return replyOf(call::writeCallReply(call::CallReply::wrongCode));
      case Verdict::right:
        break;
    }
  }
  if (hungUp(caller)) return replyOf({});
  HeardCaller heard{HeardCaller::Kind::rawCall, caller.heard.substr(greeting.size), {}, {}};
  heard.greeted = true;
  heard.returnable = greeting.returnable;
  return heard;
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
  web::CallPermit permit = web::CallPermit::noCodeAsked;
  if (code_ &&
      (head.request.path == web::kCallPath || !web::callCodeInPath(head.request.path).empty())) {
    permit = web::CallPermit::noRightCode;
    if (auto given = hayes::parseCallCode(web::callCodeInPath(head.request.path))) {
      switch (checkCode(caller, given, now)) {
        case Verdict::held:
          return std::nullopt;
        case Verdict::wrong:
          break;
        case Verdict::right:
          permit = web::CallPermit::rightCode;
          break;
      }
    }
  }
  auto answer = web::answerRequest(head.request, files_, permit, offerReturns_);
  if (answer.kind == web::WebAnswer::Kind::reply) {
    return replyOf(std::move(answer.bytes), std::move(answer.body));
  }
  HeardCaller heard{
      HeardCaller::Kind::webCall, caller.heard.substr(head.headSize), std::move(answer.bytes), {}};
  heard.returnable = answer.resumable;
  heard.returning = answer.returning;
  return heard;
}

std::optional<HeardCaller> CallerGate::judge(Connection& caller, hayes::Millis now) {
  if (call::mayBeGreeting(caller.heard)) return judgeGreeting(caller, now);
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
  // A request begun and not finished in time is told so; a silent caller just let go.
  if (caller.heard.empty()) return std::nullopt;
  return replyOf(web::errorReply(408));
}

}  // namespace riverlink::line::virtual_modem::transport
