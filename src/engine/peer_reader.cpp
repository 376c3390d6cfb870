#include "engine/peer_reader.h"

#include <algorithm>

namespace riverlink::engine {

namespace {
constexpr std::uint8_t kMove = 255, kNewPosition = 5, kPosition = 6, kHangUp = 7, kLineEnd = 13;
constexpr std::size_t kTextLimit = 4096;  // a text longer than this is kept only to here
}  // namespace

bool PeerReader::carrying() const {
  return !pending_.empty() && static_cast<std::uint8_t>(pending_[0]) == kMove;
}

bool PeerReader::boardPending() const {
  if (pending_.empty()) return false;
  auto first = static_cast<std::uint8_t>(pending_[0]);
  return first == kMove || first == kPosition;
}

std::optional<PeerMessage> PeerReader::next() {
  if (pending_.empty()) return std::nullopt;
  auto first = static_cast<std::uint8_t>(pending_[0]);
  PeerMessage message;
  auto take = [&](std::size_t n) { pending_.erase(0, n); };
  switch (first) {
    case kMove:
      if (pending_.size() < 5) return std::nullopt;
      message.kind = PeerMessage::Kind::move;
      for (int i = 0; i < 4; ++i) message.cells[i] = static_cast<std::uint8_t>(pending_[1 + i]);
      take(5);
      return message;
    case kNewPosition:
      message.kind = PeerMessage::Kind::newPosition;
      take(1);
      return message;
    case kPosition:
      if (pending_.size() < 118) return std::nullopt;
      message.kind = PeerMessage::Kind::position;
      for (std::size_t i = 0; i < 117; ++i) message.position[i] = static_cast<std::uint8_t>(pending_[1 + i]);
      take(118);
      return message;
    case kHangUp:
      message.kind = PeerMessage::Kind::hangUp;
      take(1);
      return message;
    case kLineEnd:
      take(1);
      message.kind = PeerMessage::Kind::text;
      return message;  // an empty line
    default: {
      auto end = pending_.find(static_cast<char>(kLineEnd));
      if (end == std::string::npos) {
        if (pending_.size() > kTextLimit) pending_.erase(kTextLimit);
        return std::nullopt;
      }
      message.kind = PeerMessage::Kind::text;
      message.text = pending_.substr(0, std::min(end, kTextLimit));
      take(end + 1);
      return message;
    }
  }
}

}  // namespace riverlink::engine
