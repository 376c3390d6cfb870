// The call's WebSocket framing without sockets, against frames written by hand: every byte
// value through, frames split at every byte, control frames among the data, the ways the far
// side can break the framing, and the closing handshake from either side.
#include <gtest/gtest.h>

#include <string>

#include "line/virtual_modem/web/websocket_call.h"
#include "line/virtual_modem/web/websocket_frames.h"

namespace riverlink {
namespace {

using line::virtual_modem::web::WebSocketCall;
using namespace riverlink::testing;

std::string allByteValues() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// The output of the modem's side, frame by frame.
std::vector<Frame> framesOf(std::string bytes) {
  std::vector<Frame> frames;
  while (auto frame = takeFrame(bytes)) frames.push_back(*frame);
  EXPECT_EQ(bytes, "") << "a frame cut short";
  return frames;
}

TEST(WebSocketCallTest, EveryByteValueArrivesHoweverTheFramesAreSplit) {
  const std::string all = allByteValues();
  // A fragmented binary message with a ping between its pieces, then a text message: each
  // data byte is a line byte, the bytes of a text's UTF-8 too.
  const std::string stream = clientFrame(kBinary, all.substr(0, 100), false) +
                             clientFrame(kPing, "are you there") +
                             clientFrame(kContinuation, all.substr(100, 100), false) +
                             clientFrame(kContinuation, all.substr(200), true) +
                             clientFrame(kText, "\xc3\xa9\xe2\x82\xac") + clientFrame(kBinary, "") +
                             clientFrame(kBinary, std::string(300, '\x55'));
  const std::string expected = all + "\xc3\xa9\xe2\x82\xac" + std::string(300, '\x55');
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    WebSocketCall call;
    std::string line;
    call.receive(std::string_view(stream).substr(0, cut), line);
    call.receive(std::string_view(stream).substr(cut), line);
    ASSERT_EQ(line, expected) << "split at " << cut;
    EXPECT_FALSE(call.ended());
    auto frames = framesOf(call.takeOutput());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].opcode, kPong);
    EXPECT_EQ(frames[0].payload, "are you there");
  }
  // Byte by byte, the bytes of a frame go on as they come, before the frame is whole.
  WebSocketCall call;
  std::string line;
  std::string frame = clientFrame(kBinary, "abc");
  for (std::size_t i = 0; i < frame.size(); ++i) call.receive(frame.substr(i, 1), line);
  EXPECT_EQ(line, "abc");
}

TEST(WebSocketCallTest, LineBytesGoOutAsUnmaskedBinaryMessages) {
  WebSocketCall call;
  const std::string all = allByteValues();
  call.send(all);
  call.send(std::string(70000, 'x'));  // a long one takes the 64-bit length
  auto frames = framesOf(call.takeOutput());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].opcode, kBinary);
  EXPECT_TRUE(frames[0].fin);
  EXPECT_FALSE(frames[0].masked);
  EXPECT_EQ(frames[0].payload, all);
  EXPECT_EQ(frames[1].payload.size(), 70000u);
}

// The heartbeat is an empty binary message both ways: no line byte, but a frame heard.
TEST(WebSocketCallTest, HeartbeatsAreEmptyMessagesThatCarryNoLineByte) {
  WebSocketCall call;
  call.sendHeartbeat();
  auto frames = framesOf(call.takeOutput());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].opcode, kBinary);
  EXPECT_TRUE(frames[0].fin);
  EXPECT_EQ(frames[0].payload, "");

  std::string line;
  call.receive(clientFrame(kBinary, "ab") + clientFrame(kPing, "x"), line);
  EXPECT_EQ(call.framesHeard(), 2u);
  EXPECT_FALSE(call.heartbeatHeard()) << "data and pings are no heartbeat";
  call.receive(clientFrame(kBinary, ""), line);
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(call.framesHeard(), 3u);
  EXPECT_TRUE(call.heartbeatHeard());
}

TEST(WebSocketCallTest, AFarSideThatBreaksTheFramingEndsTheCallWithTheReason) {
  struct Case {
    std::string name, stream;
    std::uint16_t code;  // of the close that answers it
  };
  const std::vector<Case> cases = {
      {"unmasked", clientFrame(kBinary, "abc", true, false), 1002},
      {"reserved opcode", clientFrame(3, "abc"), 1002},
      {"continuation without a message", clientFrame(kContinuation, "abc"), 1002},
      {"a new message inside a fragmented one",
       clientFrame(kBinary, "a", false) + clientFrame(kBinary, "b"), 1002},
      {"a fragmented ping", clientFrame(kPing, "a", false), 1002},
      {"a control frame over 125 bytes", clientFrame(kPing, std::string(126, 'p')), 1002},
      {"a close with a one-byte body", clientFrame(kClose, "x"), 1002},
      {"a close with a code nobody may send", clientClose(1005), 1002},
      {"a close whose reason is not UTF-8", clientFrame(kClose, std::string("\x03\xe8\xff\xfe", 4)),
       1007},
      {"oversized", clientFrame(kBinary, std::string(WebSocketCall::kMaxFrame + 1, 'o')), 1009},
      {"a text that is not UTF-8", clientFrame(kText, "\xff\xfe"), 1007},
      {"a reserved bit", std::string("\xc2\x80", 2) + std::string(4, '\0'), 1002},
  };
  for (const auto& c : cases) {
    WebSocketCall call;
    std::string line;
    call.receive(c.stream, line);
    EXPECT_TRUE(call.ended()) << c.name;
    auto frames = framesOf(call.takeOutput());
    EXPECT_FALSE(frames.empty()) << c.name;
    if (frames.empty()) continue;
    EXPECT_EQ(frames.back().opcode, kClose) << c.name;
    EXPECT_EQ(closeCode(frames.back()), c.code) << c.name;
    // Nothing more is taken from it.
    call.receive(clientFrame(kBinary, "late"), line);
    EXPECT_EQ(line.find("late"), std::string::npos) << c.name;
  }
}

TEST(WebSocketCallTest, ACloseFromTheFarSideMidMessageIsAnsweredAndEndsTheCall) {
  WebSocketCall call;
  std::string line;
  call.receive(
      clientFrame(kBinary, "half", false) + clientClose(1001) + clientFrame(kContinuation, "after"),
      line);
  EXPECT_EQ(line, "half");  // what came before the close was the line's
  EXPECT_TRUE(call.ended());
  auto frames = framesOf(call.takeOutput());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].opcode, kClose);
  call.send("into the void");
  EXPECT_EQ(call.takeOutput(), "");
}

TEST(WebSocketCallTest, AHangUpHereSendsTheCloseAfterTheLastBytes) {
  WebSocketCall call;
  call.send("last");
  call.close();
  auto frames = framesOf(call.takeOutput());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].payload, "last");
  EXPECT_EQ(frames[1].opcode, kClose);
  EXPECT_EQ(closeCode(frames[1]), 1000);
  EXPECT_TRUE(call.ended());
}

}  // namespace
}  // namespace riverlink
