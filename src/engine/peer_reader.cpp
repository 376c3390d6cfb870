/*
 * Bytes are fed in as they arrive and leave as whole messages in the same order; one still under
 * way shows only through the reader's kind.
 */
#include "engine/peer_reader.h"

namespace riverlink::engine {

void PeerReader::feed(std::string_view bytes) {
  for (char byte : bytes) {
    if (auto message = reader_.take(static_cast<std::uint8_t>(byte))) {
      ready_.push_back(std::move(*message));
    }
  }
}

std::optional<PeerMessage> PeerReader::next() {
  if (ready_.empty()) return std::nullopt;
  PeerMessage message = std::move(ready_.front());
  ready_.pop_front();
  return message;
}

// Messages waiting in the queue count too, not just the one being read.
bool PeerReader::boardPending() const {
  for (const auto& message : ready_) {
    if (message.kind == PeerMessage::Kind::move || message.kind == PeerMessage::Kind::position)
      return true;
  }
  auto kind = reader_.kind();
  return kind == PeerMessage::Kind::move || kind == PeerMessage::Kind::position;
}

}  // namespace riverlink::engine
