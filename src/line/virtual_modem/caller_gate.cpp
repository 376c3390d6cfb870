#include "line/virtual_modem/caller_gate.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace riverlink::line::virtual_modem {

CallerKind classifyFirstBytes(std::string_view bytes) {
  // A Riverlink peer opens with a line end, a terminal program with whatever its user types.
  return bytes.empty() ? CallerKind::undecided : CallerKind::raw;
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

std::optional<CallerGate::Spoken> CallerGate::hear(int id) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return std::nullopt;
  Pending& caller = found->second;
  for (;;) {
    std::size_t room = kMaxFirstBytes - caller.bytes.size();
    if (room == 0) break;  // said a lot and still unknown: nobody we talk to
    char chunk[4096];
    ssize_t n = ::recv(caller.socket.get(), chunk, std::min(room, sizeof chunk), 0);
    if (n > 0) {
      caller.bytes.append(chunk, static_cast<std::size_t>(n));
      CallerKind kind = classifyFirstBytes(caller.bytes);
      if (kind == CallerKind::undecided) continue;
      // What follows stays in the socket for the call. One that spoke and hung up at once
      // (a probe) is no call either.
      char next;
      if (::recv(caller.socket.get(), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) break;
      Spoken spoken{std::move(caller.socket), kind, std::move(caller.bytes)};
      pending_.erase(found);
      return spoken;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
    break;  // left before it was known (0), or the connection broke
  }
  pending_.erase(found);
  return std::nullopt;
}

void CallerGate::expire(Millis now) {
  std::erase_if(pending_, [now](const auto& entry) { return now >= entry.second.deadline; });
}

std::optional<Millis> CallerGate::nextDeadline() const {
  std::optional<Millis> next;
  for (const auto& [id, caller] : pending_) {
    next = next ? std::min(*next, caller.deadline) : caller.deadline;
  }
  return next;
}

}  // namespace riverlink::line::virtual_modem
