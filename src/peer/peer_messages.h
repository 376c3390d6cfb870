// The messages two boards send each other, as bytes: for each one encoder and one decoder, side
// by side. Plain functions over bytes with no device behind them, so that everything that reads
// a peer's byte stream (the game screen, a record of the game, a program playing it) reads it
// alike. A message is known by its first byte: four values name the commands, any other begins
// a text, which runs to its line end.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace riverlink::peer {

inline constexpr std::uint8_t kMoveByte = 255, kNewPositionByte = 5, kPositionByte = 6,
                              kHangUpByte = 7, kLineEnd = 13;
// A position's cells: columns 1 to 13, and within each column rows 1 to 9.
inline constexpr std::size_t kPositionCells = 117;
using PositionCells = std::array<std::uint8_t, kPositionCells>;
// How long the rest of a message may take once its first byte has come: a move's drop follows
// its pick-up after the player's drag, so this is a player's pause, not the line's speed. A
// peer that stops halfway holds the game no longer than this.
inline constexpr std::chrono::seconds kMessageTimeLimit{30};

struct PeerMove {
  std::uint8_t fromColumn = 0, fromRow = 0, toColumn = 0, toRow = 0;
  bool operator==(const PeerMove&) const = default;
};

struct PeerMessage {
  enum class Kind { move, newPosition, position, hangUp, text };
  Kind kind = Kind::text;
  PeerMove move;          // a move's cells
  PositionCells cells{};  // a position's cell codes, as they came
  std::string text;       // a text without its line end; a line end alone is the empty text
  bool operator==(const PeerMessage&) const = default;
};

// Encoders -------------------------------------------------------------------------------------

// A move goes in two pieces: its source when the piece is picked up...
std::string encodeMovePickUp(int column, int row);
// ...and its destination when the piece is dropped, which may be much later.
std::string encodeMoveDrop(int column, int row);
std::string encodeMove(const PeerMove& move);  // both pieces at once
std::string encodeNewPosition();
std::string encodePosition(const PositionCells& cells);
// The hang-up's 7, and the line end the sender puts after it (the peer reads only the 7).
std::string encodeHangUp();
// A text and its line end; an empty text is the line end alone.
std::string encodeText(std::string_view text);
// A text sent ahead of its line end, which follows once the work it announces is done.
std::string encodeTextWithoutEnd(std::string_view text);
std::string encodeTextEnd();

// Decoders -------------------------------------------------------------------------------------

// Reads one message a byte at a time, as the bytes arrive.
class PeerMessageReader {
 public:
  // Only the first `textKept` characters of a text are kept; the rest is read and dropped, so a
  // text that never ends costs no memory.
  explicit PeerMessageReader(std::size_t textKept = std::string::npos) : textKept_(textKept) {}

  // Takes the message's next byte: the whole message once that was its last, else nothing.
  // After a whole message the reader starts on the next one.
  std::optional<PeerMessage> take(std::uint8_t byte);
  // The kind of the message under way, once its first byte has come.
  std::optional<PeerMessage::Kind> kind() const;
  // How many bytes a message of fixed length still lacks; 0 for a text, which ends with its
  // line end, and between messages.
  std::size_t bytesMissing() const;
  // What a text under way has so far.
  const std::string& textSoFar() const { return message_.text; }

 private:
  std::size_t textKept_;
  std::size_t taken_ = 0;  // bytes of the message under way
  PeerMessage message_;
};

struct DecodedPeerMessage {
  PeerMessage message;
  std::size_t length = 0;  // the bytes it took
};

// The message at the start of `bytes` and its length, or nothing while more bytes must come.
std::optional<DecodedPeerMessage> decodePeerMessage(std::span<const std::uint8_t> bytes,
                                                    std::size_t textKept = std::string::npos);

}  // namespace riverlink::peer
