#include "line/virtual_modem/caller_gate.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "line/virtual_modem/http_head.h"

namespace riverlink::line::virtual_modem {

namespace {

// The longest method name taken for HTTP ("OPTIONS", "M-SEARCH" and the like are shorter).
constexpr std::size_t kMaxMethod = 16;

bool isMethodCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

}  // namespace

CallerKind classifyFirstBytes(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && i <= kMaxMethod && isMethodCharacter(bytes[i])) ++i;
  if (i == bytes.size() && i <= kMaxMethod) return CallerKind::undecided;
  if (i > 0 && i <= kMaxMethod && bytes[i] == ' ') return CallerKind::http;
  return CallerKind::raw;
}

void CallerGate::admit(UniqueFd socket, Millis now) {
  if (pending_.size() >= kMaxPending) pending_.erase(pending_.begin());
  pending_.emplace(nextId_++, Pending{std::move(socket), {}, now + kPatience});
}

std::vector<std::pair<int, int>> CallerGate::sockets() const {
  std::vector<std::pair<int, int>> result;
  result.reserve(pending_.size());
  for (const auto& [id, caller] : pending_) result.emplace_back(id, caller.socket.get());
  return result;
}

std::optional<HeardCaller> CallerGate::judge(Pending& caller) {
  switch (classifyFirstBytes(caller.bytes)) {
    case CallerKind::undecided:
      return std::nullopt;
    case CallerKind::raw: {
      // One that spoke and hung up at once (a probe) is no call.
      char next;
      if (::recv(caller.socket.get(), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
        return HeardCaller{HeardCaller::Kind::reply, std::move(caller.socket), {}, {}};
      }
      return HeardCaller{
          HeardCaller::Kind::rawCall, std::move(caller.socket), std::move(caller.bytes), {}};
    }
    case CallerKind::http:
      break;
  }
  auto head = readRequestHead(caller.bytes);
  using State = HeadReading::State;
  if (head.state == State::incomplete) return std::nullopt;
  if (head.state != State::complete) {
    return HeardCaller{HeardCaller::Kind::reply,
                       std::move(caller.socket),
                       {},
                       errorReply(head.state == State::tooLarge ? 431 : 400)};
  }
  auto answer = answerRequest(head.request, files_);
  if (answer.kind == WebAnswer::Kind::reply) {
    return HeardCaller{
        HeardCaller::Kind::reply, std::move(caller.socket), {}, std::move(answer.bytes)};
  }
  return HeardCaller{HeardCaller::Kind::webCall, std::move(caller.socket),
                     caller.bytes.substr(head.headSize), std::move(answer.bytes)};
}

std::optional<HeardCaller> CallerGate::hear(int id) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return std::nullopt;
  Pending& caller = found->second;
  for (;;) {
    // Read no further than a request head may go: what follows is the call's, if any.
    std::size_t room = kMaxRequestHead - std::min(kMaxRequestHead, caller.bytes.size());
    char chunk[4096];
    ssize_t n = room == 0 ? 0 : ::recv(caller.socket.get(), chunk, std::min(room, sizeof chunk), 0);
    if (n > 0) {
      caller.bytes.append(chunk, static_cast<std::size_t>(n));
      if (auto heard = judge(caller)) {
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
  std::vector<HeardCaller> replies;
  for (auto entry = pending_.begin(); entry != pending_.end();) {
    Pending& caller = entry->second;
    if (now < caller.deadline) {
      ++entry;
      continue;
    }
    // A request begun and not finished in time is told so; a silent caller just let go.
    if (!caller.bytes.empty()) {
      replies.push_back({HeardCaller::Kind::reply, std::move(caller.socket), {}, errorReply(408)});
    }
    entry = pending_.erase(entry);
  }
  return replies;
}

std::optional<Millis> CallerGate::nextDeadline() const {
  std::optional<Millis> next;
  for (const auto& [id, caller] : pending_) {
    next = next ? std::min(*next, caller.deadline) : caller.deadline;
  }
  return next;
}

}  // namespace riverlink::line::virtual_modem
