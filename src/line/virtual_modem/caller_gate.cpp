/*
 * Holds new callers until their bytes tell what they are, then hands each out as a call or as a
 * reply to send. `admit` stores a caller, `hear` reads its socket, and `judge` picks the path for
 * a greeting, a code line or an HTTP request. Codes on all three paths go through `checkCode`,
 * which may put the caller on hold. `expire` judges held callers again when their turn comes and
 * lets go of those past their deadline, so it has to be called at the times `nextDeadline` gives.
 */
#include "line/virtual_modem/caller_gate.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "line/virtual_modem/call_greeting.h"
#include "line/virtual_modem/http_head.h"

namespace riverlink::line::virtual_modem {

namespace {

// The longest method name taken for HTTP ("OPTIONS", "M-SEARCH" and the like are shorter).
constexpr std::size_t kMaxMethod = 16;

bool isMethodCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

}  // namespace

// "GET" is undecided, "GET /" is HTTP, and "ATDT1" is raw because a digit ends the capitals.
// Seventeen capitals are raw as well: the scan stops at 17, past the limit, and no byte beyond
// them is read.
CallerKind classifyFirstBytes(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && i <= kMaxMethod && isMethodCharacter(bytes[i])) ++i;
  if (i == bytes.size() && i <= kMaxMethod) return CallerKind::undecided;
  if (i > 0 && i <= kMaxMethod && bytes[i] == ' ') return CallerKind::http;
  return CallerKind::raw;
}

void CallerGate::admit(UniqueFd socket, Millis now) {
  // Ids grow with arrival, so the first entry is the caller that has waited longest.
  if (pending_.size() >= kMaxPending) pending_.erase(pending_.begin());
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // Callers whose address cannot be read all share the key "unknown", and so one brake.
  std::string address = ::getpeername(socket.get(), reinterpret_cast<sockaddr*>(&peer), &length) == 0
                            ? brakeKey(&peer, length)
                            : std::string("unknown");
  // The deadline is fixed here; bytes that come later do not extend it.
  pending_.emplace(nextId_++,
                   Pending{std::move(socket), {}, now + kPatience, std::move(address), {}});
}

std::vector<std::pair<int, int>> CallerGate::sockets() const {
  std::vector<std::pair<int, int>> result;
  result.reserve(pending_.size());
  for (const auto& [id, caller] : pending_) result.emplace_back(id, caller.socket.get());
  return result;
}

// During a pause the code is neither compared nor counted, so a held caller learns nothing about
// it. Otherwise the outcome is reported to the brake, and a missing code counts as a wrong one.
CallerGate::Verdict CallerGate::checkCode(Pending& caller, const std::optional<CallCode>& given,
                                          Millis now) {
  Millis turn = brake_.nextLook(caller.address, now);
  if (turn > now) {
    // The caller's bytes stay as they are, so `expire` can judge them afresh at this time.
    caller.heldUntil = turn;
    return Verdict::held;
  }
  caller.heldUntil.reset();
  bool right = given && code_ && *given == *code_;
  brake_.looked(caller.address, right, now);
  return right ? Verdict::right : Verdict::wrong;
}

namespace {

HeardCaller letGo(UniqueFd socket, std::string reply = {}) {
  return HeardCaller{HeardCaller::Kind::reply, std::move(socket), {}, std::move(reply)};
}

// One that spoke and hung up at once (a probe) is no call.
bool hungUp(const UniqueFd& socket) {
  // Peeking leaves the byte for the call. Only 0 means the far side closed with nothing left to
  // read; -1 with no data waiting is a caller still there.
  char next;
  return ::recv(socket.get(), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace

// Another built-in modem: its code decides, and its reply says what became of it.
std::optional<HeardCaller> CallerGate::judgeGreeting(Pending& caller, Millis now) {
  auto greeting = readGreeting(caller.bytes);
  using State = GreetingReading::State;
  if (greeting.state == State::incomplete) return std::nullopt;
  if (greeting.state == State::malformed) return letGo(std::move(caller.socket));
  if (code_) {
    // Unlike on a code line, a greeting whose code does not parse still goes to `checkCode` and
    // counts as a wrong guess.
    switch (checkCode(caller, parseCallCode(greeting.code), now)) {
      case Verdict::held:
        return std::nullopt;
      case Verdict::wrong:
        return letGo(std::move(caller.socket), writeCallReply(CallReply::wrongCode));
      case Verdict::right:
        break;
    }
  }
  // Asked only after the code was checked, so hanging up early does not spare a caller the count.
  if (hungUp(caller.socket)) return letGo(std::move(caller.socket));
  HeardCaller heard{HeardCaller::Kind::rawCall, std::move(caller.socket),
                    caller.bytes.substr(greeting.size), {}};
  heard.greeted = true;
  return heard;
}

// A terminal program: its first line is the code, and what follows it the call's first bytes.
// A line that is no code at all is no guess, just a stranger: let go at once.
std::optional<HeardCaller> CallerGate::judgeCodeLine(Pending& caller, Millis now) {
  auto line = readCodeLine(caller.bytes);
  using State = CodeLineReading::State;
  if (line.state == State::incomplete) return std::nullopt;
  // An overlong or otherwise unusable line leaves `given` empty, as does a text that is no code;
  // neither reaches the brake.
  auto given = line.state == State::complete ? parseCallCode(line.text) : std::nullopt;
  if (!given) return letGo(std::move(caller.socket));
  switch (checkCode(caller, given, now)) {
    case Verdict::held:
      return std::nullopt;
    case Verdict::wrong:
      return letGo(std::move(caller.socket));
    case Verdict::right:
      break;
  }
  if (hungUp(caller.socket)) return letGo(std::move(caller.socket));
  // The code line is cut off, so the call's data starts right behind it.
  return HeardCaller{HeardCaller::Kind::rawCall, std::move(caller.socket),
                     caller.bytes.substr(line.size), {}};
}

std::optional<HeardCaller> CallerGate::judgeRequest(Pending& caller, Millis now) {
  auto head = readRequestHead(caller.bytes);
  using State = HeadReading::State;
  if (head.state == State::incomplete) return std::nullopt;
  if (head.state != State::complete) {
    return letGo(std::move(caller.socket), errorReply(head.state == State::tooLarge ? 431 : 400));
  }
  CallPermit permit = CallPermit::noCodeAsked;
  // The code matters only for the call path or a path that carries a code; other requests go on
  // with `noCodeAsked`.
  if (code_ && (head.request.path == kCallPath || !callCodeInPath(head.request.path).empty())) {
    auto given = parseCallCode(callCodeInPath(head.request.path));
    permit = CallPermit::noRightCode;
    // A call path without a readable code is refused the permit but is not counted as a guess.
    if (given) {
      switch (checkCode(caller, given, now)) {
        case Verdict::held:
          return std::nullopt;
        case Verdict::wrong:
          // `permit` stays `noRightCode`, and `answerRequest` decides what the caller gets.
          break;
        case Verdict::right:
          permit = CallPermit::rightCode;
          break;
      }
    }
  }
  auto answer = answerRequest(head.request, files_, permit);
  if (answer.kind == WebAnswer::Kind::reply) {
    return letGo(std::move(caller.socket), std::move(answer.bytes));
  }
  return HeardCaller{HeardCaller::Kind::webCall, std::move(caller.socket),
                     caller.bytes.substr(head.headSize), std::move(answer.bytes)};
}

std::optional<HeardCaller> CallerGate::judge(Pending& caller, Millis now) {
  // Comes first, so that bytes which may still grow into a greeting are not taken for a code line
  // or a request.
  if (mayBeGreeting(caller.bytes)) return judgeGreeting(caller, now);
  switch (classifyFirstBytes(caller.bytes)) {
    case CallerKind::undecided:
      return std::nullopt;
    case CallerKind::raw:
      // With a code set, the first line is used up as the code; without one, every byte belongs to
      // the call.
      if (code_) return judgeCodeLine(caller, now);
      if (hungUp(caller.socket)) return letGo(std::move(caller.socket));
      return HeardCaller{
          HeardCaller::Kind::rawCall, std::move(caller.socket), std::move(caller.bytes), {}};
    case CallerKind::http:
      break;
  }
  return judgeRequest(caller, now);
}

// Reads until the caller is known, has gone, or has nothing more to read for now. The socket must
// be non-blocking, or `recv` would stall the other callers.
std::optional<HeardCaller> CallerGate::hear(int id, Millis now) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return std::nullopt;
  Pending& caller = found->second;
  for (;;) {
    // Read no further than a request head may go: what follows is the call's, if any.
    std::size_t room = kMaxRequestHead - std::min(kMaxRequestHead, caller.bytes.size());
    char chunk[4096];
    // With 8000 bytes held, at most 192 more are read. At 8192 `room` is 0, and a caller still not
    // known is dropped like one that left.
    ssize_t n = room == 0 ? 0 : ::recv(caller.socket.get(), chunk, std::min(room, sizeof chunk), 0);
    if (n > 0) {
      caller.bytes.append(chunk, static_cast<std::size_t>(n));
      if (auto heard = judge(caller, now)) {
        // `judge` has moved the socket out of the entry, so the entry must not be used again.
        pending_.erase(found);
        return heard;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
    break;  // left before it was known (0), or the connection broke
  }
  pending_.erase(found);
  return std::nullopt;
}

std::vector<HeardCaller> CallerGate::expire(Millis now) {
  std::vector<HeardCaller> outcomes;
  for (auto entry = pending_.begin(); entry != pending_.end();) {
    Pending& caller = entry->second;
    // The brake may have grown meanwhile through another connection from the same network;
    // `checkCode` then sets a new hold and the caller stays. A hold that outlasts the deadline is
    // not waited for.
    if (caller.heldUntil && now >= *caller.heldUntil && now < caller.deadline) {
      caller.heldUntil.reset();
      if (auto heard = judge(caller, now)) {
        outcomes.push_back(std::move(*heard));
        entry = pending_.erase(entry);
        continue;
      }
    }
    if (now < caller.deadline) {
      ++entry;
      continue;
    }
    // A request begun and not finished in time is told so; a silent caller just let go.
    if (!caller.bytes.empty()) {
      outcomes.push_back(letGo(std::move(caller.socket), errorReply(408)));
    }
    entry = pending_.erase(entry);
  }
  return outcomes;
}

// Holds count as well as deadlines, since `expire` has work at both. Empty when nobody is waiting.
std::optional<Millis> CallerGate::nextDeadline() const {
  std::optional<Millis> next;
  auto consider = [&](Millis when) { next = next ? std::min(*next, when) : when; };
  for (const auto& [id, caller] : pending_) {
    consider(caller.deadline);
    if (caller.heldUntil) consider(*caller.heldUntil);
  }
  return next;
}

}  // namespace riverlink::line::virtual_modem
