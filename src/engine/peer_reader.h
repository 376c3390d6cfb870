// The program's peer bytes as whole messages, read with the game's own message reader as they
// trickle in, and what a message under way is about to be.
#pragma once

#include <deque>
#include <optional>
#include <string_view>

#include "peer/peer_messages.h"

namespace riverlink::engine {

using peer::PeerMessage;

class PeerReader {
 public:
  // Like the game, it keeps the first 40 characters of a text.
  static constexpr std::size_t kTextKept = 40;

  void feed(std::string_view bytes);
  std::optional<PeerMessage> next();
  // A message has begun but not yet been taken: a carried piece, a dialog's notice.
  bool partial() const { return !ready_.empty() || reader_.kind().has_value(); }
  // A move has been picked up and not yet dropped.
  bool carrying() const { return reader_.kind() == PeerMessage::Kind::move; }
  // A move or a position has begun: the board is about to change.
  bool boardPending() const;

 private:
  peer::PeerMessageReader reader_{kTextKept};
  std::deque<PeerMessage> ready_;
};

}  // namespace riverlink::engine
