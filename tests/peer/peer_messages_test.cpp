// Every peer message: its bytes on the line, and those bytes read back, whole, cut short and
// followed by the next message.
#include <gtest/gtest.h>

#include <numeric>

#include "peer/peer_messages.h"

namespace riverlink {
namespace {

using peer::PeerMessage;
using Kind = PeerMessage::Kind;
using namespace std::string_literals;

// The span points into the string's own storage and copies nothing, so it may not outlive the
// string; a temporary passed straight into a decode call lasts just long enough. The size comes
// from the string, so zero bytes count like others.
std::span<const std::uint8_t> bytesOf(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

PeerMessage ofKind(Kind kind) {
  PeerMessage message;
  message.kind = kind;
  return message;
}

// The numbers are only narrowed to bytes, with no check against the grid, so a table row can ask
// for cells such as 255 and 200.
PeerMessage move(int sc, int sr, int dc, int dr) {
  PeerMessage message = ofKind(Kind::move);
  message.move = {static_cast<std::uint8_t>(sc), static_cast<std::uint8_t>(sr),
                  static_cast<std::uint8_t>(dc), static_cast<std::uint8_t>(dr)};
  return message;
}

// The value is given without its line end: the 13 that closes a text on the line is no part of
// what is read back.
PeerMessage text(std::string value) {
  PeerMessage message = ofKind(Kind::text);
  message.text = std::move(value);
  return message;
}

// Cell codes 0 to 116, which hold every troublesome value: 5, 6, 7, 10, 13.
peer::PositionCells countingCells() {
  peer::PositionCells cells;
  // Each cell holds its own index, so a byte lost, doubled or shifted in the encoding shows up in
  // the comparison.
  std::iota(cells.begin(), cells.end(), std::uint8_t{0});
  return cells;
}

PeerMessage position(const peer::PositionCells& cells) {
  PeerMessage message = ofKind(Kind::position);
  message.cells = cells;
  return message;
}

// The length may be less than the size of the wire bytes: the hang-up sends two bytes, but its
// message ends after one.
struct WireCase {
  const char* what;
  std::string encoded;
  // A literal holding a zero byte needs the s suffix, as in the move off the grid; without it the
  // string would stop before the zero, after two bytes instead of five.
  std::string wire;    // the bytes exactly as they go on the line
  std::size_t length;  // how many of them the message is, as the receiver reads it
  PeerMessage decoded;
};

std::vector<WireCase> wireCases() {
  std::string cells;
  // The codes are appended one at a time because the first is 0, which would end a plain literal.
  // With the leading 6 they make 118 bytes.
  for (int code = 0; code < 117; ++code) cells += static_cast<char>(code);
  return {
      {"a move's pick-up and drop", peer::encodeMovePickUp(1, 1) + peer::encodeMoveDrop(2, 1),
       "\xff\x01\x01\x02\x01", 5, move(1, 1, 2, 1)},
      {"a move naming line ends and command bytes", peer::encodeMove(move(13, 10, 5, 7).move),
       "\xff\x0d\x0a\x05\x07", 5, move(13, 10, 5, 7)},
      {"a move off the grid", peer::encodeMove(move(255, 0, 200, 9).move), "\xff\xff\x00\xc8\x09"s,
       5, move(255, 0, 200, 9)},
      {"F4's new position", peer::encodeNewPosition(), "\x05", 1, ofKind(Kind::newPosition)},
      {"a loaded position", peer::encodePosition(countingCells()), "\x06" + cells, 118,
       position(countingCells())},
      {"the hang-up, of which only the 7 is read", peer::encodeHangUp(), "\x07\x0d", 1,
       ofKind(Kind::hangUp)},
      {"a typed text", peer::encodeText("Hello, \"you\"  there"), "Hello, \"you\"  there\r", 20,
       text("Hello, \"you\"  there")},
      {"a text of one character", peer::encodeText("x"), "x\r", 2, text("x")},
      {"the empty text at game entry", peer::encodeText(""), "\r", 1, text("")},
      {"a notice, then its line end later",
       peer::encodeTextWithoutEnd(" Remote is saving game to disk - Please wait ...") +
           peer::encodeTextEnd(),
       " Remote is saving game to disk - Please wait ...\r", 49,
       text(" Remote is saving game to disk - Please wait ...")},
  };
}

TEST(PeerMessagesTest, EveryMessageHasItsBytesOnTheLineAndIsReadBackFromThem) {
  for (const auto& c : wireCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.encoded, c.wire);

    auto whole = peer::decodePeerMessage(bytesOf(c.wire));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->length, c.length);
    EXPECT_EQ(whole->message, c.decoded);

    // Cut short anywhere, it waits for more; followed by the next message, it ends where it
    // ends.
    for (std::size_t cut = 0; cut < c.length; ++cut) {
      // The cuts begin at 0, so empty input too must give no message rather than an error or an
      // empty text.
      EXPECT_FALSE(peer::decodePeerMessage(bytesOf(c.wire.substr(0, cut)))) << "cut at " << cut;
    }
    // Only the message's own bytes are kept before the 5 is added. For the hang-up this drops the
    // 13, so the 5 directly follows the 7.
    auto followed = peer::decodePeerMessage(bytesOf(c.wire.substr(0, c.length) + "\x05"));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->length, c.length);
    EXPECT_EQ(followed->message, c.decoded);
  }
}

// The table's wire bytes run together as one stream, so a message that took a byte too many or too
// few would spoil those after it.
TEST(PeerMessagesTest, AReaderTakesAStreamByteByByteAndSaysWhatItStillLacks) {
  std::string stream;
  for (const auto& c : wireCases()) stream += c.wire;
  peer::PeerMessageReader reader;
  std::vector<PeerMessage> read;
  std::vector<std::size_t> missingAfterFirst;
  for (char byte : stream) {
    // This must be asked before the byte is taken, since taking it may begin a message or finish
    // one. No kind means the reader stands between two messages.
    bool first = !reader.kind();
    if (auto message = reader.take(static_cast<std::uint8_t>(byte))) {
      read.push_back(*message);
    } else if (first) {
      // Reached only when a first byte leaves its message unfinished. The 5, the 7 and a lone 13
      // are whole messages at once and add nothing, so ten cases give seven entries.
      missingAfterFirst.push_back(reader.bytesMissing());
    }
  }
  std::vector<PeerMessage> expected;
  for (const auto& c : wireCases()) {
    expected.push_back(c.decoded);
    // The 7 completes the hang-up by itself, so the 13 sent behind it comes out of the reader as
    // an empty text.
    if (c.decoded.kind == Kind::hangUp) expected.push_back(text(""));  // its line end
  }
  EXPECT_EQ(read, expected);
  EXPECT_FALSE(reader.kind()) << "left inside a message";
  // Moves lack 4 after their first byte, the position 117, a text that goes on 0 (up to its end).
  EXPECT_EQ(missingAfterFirst, (std::vector<std::size_t>{4, 4, 4, 117, 0, 0, 0}));
}

TEST(PeerMessagesTest, AReaderKeepsOnlyTheStartOfALongTextButReadsItToItsEnd) {
  // The notice has 49 characters and the limit is 40, so the last nine, from the space before
  // "wait", are dropped while the reader still consumes them.
  peer::PeerMessageReader reader(40);
  std::string notice = " Remote is loading a saved game - Please wait ...";
  std::optional<PeerMessage> message;
  for (char byte : notice) EXPECT_FALSE(reader.take(static_cast<std::uint8_t>(byte)));
  EXPECT_EQ(reader.textSoFar(), " Remote is loading a saved game - Please");
  // The line end still completes the text after the limit was passed; if it were dropped with the
  // rest, the reader would never leave this message.
  message = reader.take(13);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, " Remote is loading a saved game - Please");
  EXPECT_EQ(reader.take(5), ofKind(Kind::newPosition));  // then the next message
}

}  // namespace
}  // namespace riverlink
