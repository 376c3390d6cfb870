/*
 * Turns moves, positions, hang-ups and texts into the bytes sent to the peer, and builds the same
 * messages again from bytes received one at a time. The first byte of a message settles its kind,
 * and the kind settles where it ends: after a fixed count, or at a line end for a text. The reader
 * keeps the unfinished message between calls, so bytes must reach it in order with none skipped.
 */
#include "peer/peer_messages.h"

namespace riverlink::peer {

namespace {

// Columns, rows and cell codes go as one unsigned byte each.
char byte(int value) {
  return static_cast<char>(static_cast<std::uint8_t>(value));
}

}  // namespace

std::string encodeMovePickUp(int column, int row) {
  return {byte(kMoveByte), byte(column), byte(row)};
}

// Carries no command byte of its own, so it must directly follow the pick-up's three bytes to
// complete the five-byte move.
std::string encodeMoveDrop(int column, int row) {
  return {byte(column), byte(row)};
}

std::string encodeMove(const PeerMove& move) {
  return encodeMovePickUp(move.fromColumn, move.fromRow) +
         encodeMoveDrop(move.toColumn, move.toRow);
}

std::string encodeNewPosition() {
  return {byte(kNewPositionByte)};
}

std::string encodePosition(const PositionCells& cells) {
  std::string bytes(1, byte(kPositionByte));
  bytes.append(cells.begin(), cells.end());
  return bytes;
}

std::string encodeHangUp() {
  return {byte(kHangUpByte), byte(kLineEnd)};
}

std::string encodeText(std::string_view text) {
  return encodeTextWithoutEnd(text) + encodeTextEnd();
}

// Nothing is escaped: a 13 inside the text would end it early for the reader, and a first byte of
// 5, 6, 7 or 255 would be taken as a command.
std::string encodeTextWithoutEnd(std::string_view text) {
  return std::string(text);
}

std::string encodeTextEnd() {
  return {byte(kLineEnd)};
}

std::optional<PeerMessage::Kind> PeerMessageReader::kind() const {
  if (taken_ == 0) return std::nullopt;
  return message_.kind;
}

// Counts what a begun move or position still needs: after a move's first byte, 5 - 1 = 4. A text
// also gives 0, its length being unknown until its line end.
std::size_t PeerMessageReader::bytesMissing() const {
  if (taken_ == 0) return 0;
  switch (message_.kind) {
    case PeerMessage::Kind::move:
      return 5 - taken_;
    case PeerMessage::Kind::position:
      return 1 + kPositionCells - taken_;
    case PeerMessage::Kind::newPosition:
    case PeerMessage::Kind::hangUp:
    case PeerMessage::Kind::text:
      break;
  }
  return 0;
}

std::optional<PeerMessage> PeerMessageReader::take(std::uint8_t byte) {
  using Kind = PeerMessage::Kind;
  if (taken_ == 0) {
    message_ = {};
    // The command bytes are tried in the order 255, 5, 6, 7; everything else is a text.
    message_.kind = byte == kMoveByte          ? Kind::move
                    : byte == kNewPositionByte ? Kind::newPosition
                    : byte == kPositionByte    ? Kind::position
                    : byte == kHangUpByte      ? Kind::hangUp
                                               : Kind::text;
  }
  std::size_t index = taken_++;
  bool complete = false;
  switch (message_.kind) {
    case Kind::move: {
      std::uint8_t* cells[] = {nullptr, &message_.move.fromColumn, &message_.move.fromRow,
                               &message_.move.toColumn, &message_.move.toRow};
      if (index > 0) *cells[index] = byte;
      complete = index == 4;
      break;
    }
    case Kind::position:
      if (index > 0) message_.cells[index - 1] = byte;
      complete = index == kPositionCells;
      break;
    case Kind::newPosition:
    case Kind::hangUp:
      // The bytes after a hang-up are not its own: the sender's line end and its modem's.
      complete = true;
      break;
    case Kind::text:
      // Inside moves and positions 13 is a plain value; only a text ends with it.
      complete = byte == kLineEnd;
      // Bytes past the limit are dropped but still consumed, so the line end is found and the next
      // message starts cleanly.
      if (!complete && message_.text.size() < textKept_) message_.text += static_cast<char>(byte);
      break;
  }
  if (!complete) return std::nullopt;
  // Back to 0, the next byte chooses a kind again and clears the moved-from message.
  taken_ = 0;
  return std::move(message_);
}

std::optional<DecodedPeerMessage> decodePeerMessage(std::span<const std::uint8_t> bytes,
                                                    std::size_t textKept) {
  PeerMessageReader reader(textKept);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The count tells the caller where the next message begins: 5 after a move, whatever follows
    // it.
    if (auto message = reader.take(bytes[i])) return DecodedPeerMessage{std::move(*message), i + 1};
  }
  return std::nullopt;
}

}  // namespace riverlink::peer
