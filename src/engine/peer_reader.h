// The program's peer bytes as whole messages, read as they trickle in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace riverlink::engine {

struct PeerMessage {
  enum class Kind { move, newPosition, position, hangUp, text };
  Kind kind = Kind::text;
  std::array<std::uint8_t, 4> cells{};         // a move: sc, sr, dc, dr
  std::array<std::uint8_t, 117> position{};    // a position: the cell bytes
  std::string text;                            // a text line, without its line end
};

class PeerReader {
 public:
  void feed(std::string_view bytes) { pending_.append(bytes); }
  std::optional<PeerMessage> next();
  // A message has begun but not yet ended: a carried piece, a dialog's notice.
  bool partial() const { return !pending_.empty(); }
  // A move has been picked up and not yet dropped.
  bool carrying() const;
  // A move or a position has begun: the board is about to change.
  bool boardPending() const;

 private:
  std::string pending_;
};

}  // namespace riverlink::engine
