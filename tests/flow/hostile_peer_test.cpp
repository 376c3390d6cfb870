// The whole system with its built-in modem, called by a fake peer on loopback that sends what no
// peer program would: moves off the grid, positions of random bytes, endless lines, noise, calls
// cut off in the middle of a message, and a stream without pause; and on a test cable, a peer
// that comes back after a drop without its note and one that streams at the menu. After each
// the keys still work, nothing was sent but what the player did, and F4 shows the starting
// position.
#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/call_tally.h"
#include "line/cable/test_cable.h"
#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "peer/return_note.h"
#include "support/headless_pc.h"
#include "support/loopback_listener.h"
#include "support/opening_steps.h"
#include "support/system_run.h"
#include "support/test_pieces.h"

namespace riverlink {
namespace {

using namespace std::chrono_literals;

// A TCP listener on loopback that takes one call and then sends and reads raw bytes.
class FakePeer {
 public:
  int port() const { return listener_.port(); }

  bool accept(std::chrono::milliseconds limit) {
    call_ = listener_.accept(limit);
    if (!call_) return false;
    // A small send buffer, so a stream without pause is held back by the program's reading
    // instead of piling up megabytes in the kernel.
    int small = 4096;
    ::setsockopt(call_.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    return true;
  }
  // Sends all of it unless `until` passes first; false when the call is gone.
  bool send(std::string_view bytes, std::chrono::steady_clock::time_point until =
                                        std::chrono::steady_clock::time_point::max()) {
    while (!bytes.empty() && std::chrono::steady_clock::now() < until) {
      collect();
      pollfd p{call_.get(), POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::send(call_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void hangUp() { call_.reset(); }
  // What the program sent on the call so far.
  std::string received() {
    collect();
    return received_;
  }

 private:
  void collect() {
    char chunk[4096];
    for (;;) {
      if (!call_) return;
      ssize_t n = ::recv(call_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) return;
      received_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  testing::LoopbackListener listener_;
  os::UniqueFd call_;
  std::string received_;
};

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(random() & 0xff);
  return bytes;
}

// The board and side panel above the message bar, as stored pixels.
std::vector<int> boardPixels(const device::Screen& screen) {
  std::vector<int> pixels;
  for (int y = 0; y < 395; ++y) {
    for (int x = 0; x < 640; ++x) pixels.push_back(screen.readPixel(x, y));
  }
  return pixels;
}

// Where two such pictures differ, for a failure message.
std::string differingRows(const std::vector<int>& expected, const std::vector<int>& seen) {
  if (expected.size() != seen.size()) return "the pictures differ in size";
  int first = -1, last = -1, count = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] == expected[i]) continue;
    int row = static_cast<int>(i / 640);
    if (first < 0) first = row;
    last = row;
    ++count;
  }
  return std::to_string(count) + " pixels differ, in rows " + std::to_string(first) + " to " +
         std::to_string(last);
}

std::string messageBar(const device::Pc& pc) {
  if (pc.screen.mode() != device::ScreenMode::colour640x480) return "";
  return testing::graphicsTextAt(pc.screen, 28, 1, 21);
}

// Whatever message was left open is closed by enough line ends (a position takes 117 bytes),
// and then a text tells when everything before it has been read.
const std::string kLastMessage = std::string(121, '\r') + "END\r";

bool lastMessageRead(device::Pc& pc) {
  return messageBar(pc) == "Current message:  END";
}

// A PC whose port 1 is the built-in modem; it dials the fake peer and starts the game.
struct CalledByAFakePeer {
  CalledByAFakePeer() {
    testing::writeTestPieces(assets);
    testing::copyOpeningPictures(assets);
    testing::passOpeningPictures(host).key("t", 1).key("1", 1).key("1", 1);
    // In two goes: the keyboard buffer holds 15 keys.
    std::string number = "127.0.0.1:" + std::to_string(peer.port());
    host.typeText(number.substr(0, 8), 1).typeText(number.substr(8), 1).key("\r", 1);
    host.then(
        [this](device::Pc& thePc) {
          ASSERT_TRUE(peer.accept(5s));
          for (int i = 0; i < 500 && !thePc.com1.carrierDetect(); ++i)
            std::this_thread::sleep_for(10ms);
        },
        1);
    host.key("1", 3).wait(5);
    host.then([this](device::Pc& thePc) { startBoard = boardPixels(thePc.screen); });
  }
  // The peer's bytes, then a typed message, F4 and a look at the board.
  void afterwards() {
    host.key("\t", 2).typeText("ok\r", 1);
    host.until([](device::Pc& thePc) { return messageBar(thePc) == "Current message:  ok "; });
    // F4 once the redraw after the message is over (keys typed during one are lost); then the
    // board is looked at once it shows the starting position, or after a generous time: what
    // the modem said of the lost call (NO CARRIER) reaches the game when the network lets it,
    // and its redraw may still be under way.
    host.key(std::string{'\0', 62}, 10).wait(10);
    host.until([this](device::Pc& thePc) { return boardPixels(thePc.screen) == startBoard; });
    host.then([this](device::Pc& thePc) {
      finalBoard = boardPixels(thePc.screen);
      finalMessage = messageBar(thePc);
    });
    host.key(std::string{'\0', 67}, 1);  // F9: back to the menu, the run ends at the title
  }
  void run() { testing::runWholeSystem(pc); }

  FakePeer peer;
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
  device::Pc pc{
      host,
      {dir.path(), assets.path()},
      {std::make_unique<line::ModemLine>(line::ModemSettings{.answerPort = testing::freeTcpPort(),
                                                             .phonebookFolder = dir.path(),
                                                             .portMapping = false,
                                                             // the fake peer greets no code back
                                                             .callCode = false}),
       nullptr}};
  std::vector<int> startBoard, finalBoard;
  std::string finalMessage;
};

void expectTheGameSurvived(CalledByAFakePeer& g, const std::string& name, bool callUp = true) {
  EXPECT_EQ(g.finalMessage, "Current message:  ok ") << name;
  EXPECT_FALSE(g.startBoard.empty()) << name;
  EXPECT_TRUE(g.finalBoard == g.startBoard)
      << name << ": F4 shows the starting position; " << differingRows(g.startBoard, g.finalBoard);
  if (callUp) {
    auto sent = g.peer.received();
    EXPECT_NE(sent.find("ok\r\x05"), std::string::npos) << name << ": the message and F4 went out";
  }
}

TEST(HostilePeerTest, MessagesNoPeerProgramSendsLeaveTheGameWorking) {
  std::string noise = randomBytes(20000, 8);
  std::erase(noise, '\x07');  // a hang-up byte would end the call before the rest is read
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"moves to cells outside the grid",
       std::string("\xff\x0e\x0a\x20\xc8\xff\x01\x01\xff\xff\xff\xc8\xc8\x01\x01", 15)},
      {"a position of random bytes", "\x06" + randomBytes(117, 1)},
      {"a 5000-byte text line", std::string(5000, 'x') + "\r"},
      {"random noise", noise + std::string(117 + 4, '\r')},
  };
  for (const auto& c : cases) {
    CalledByAFakePeer g;
    g.host.then([&](device::Pc&) { EXPECT_TRUE(g.peer.send(c.bytes + kLastMessage)) << c.name; },
                1);
    g.host.until(lastMessageRead);
    g.afterwards();
    g.run();
    expectTheGameSurvived(g, c.name);
  }
}

// Line feeds, form feeds and cursor moves in the peer's text, and the modem's own NO CARRIER
// after a hang-up: the screen keeps still, with no redraw needed.
TEST(HostilePeerTest, ControlBytesInTextNeitherScrollNorClearTheScreen) {
  CalledByAFakePeer g;
  std::vector<int> boardAfterText;
  g.host.then(
      [&](device::Pc&) {
        EXPECT_TRUE(g.peer.send("\n\n\n\n\n\nsix line feeds\r\x0c\x0b\x1e\x1e\r\r\nNO CARRIER\r\n" +
                                kLastMessage));
      },
      1);
  g.host.until(lastMessageRead);
  g.host.then([&](device::Pc& pc) { boardAfterText = boardPixels(pc.screen); });
  g.afterwards();
  g.run();
  EXPECT_TRUE(boardAfterText == g.startBoard) << "the board stayed where it was";
  expectTheGameSurvived(g, "control bytes");
}

// The call drops with a message half sent: the game is free again within seconds.
TEST(HostilePeerTest, AMessageCutOffByADroppedCallFreesTheGame) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"a position", "\x06" + randomBytes(50, 2)}, {"a text line", "half a li"}};
  for (const auto& c : cases) {
    CalledByAFakePeer g;
    g.host.then(
        [&](device::Pc&) {
          EXPECT_TRUE(g.peer.send(c.bytes));
          std::this_thread::sleep_for(100ms);
          g.peer.hangUp();
        },
        1);
    g.host.until([](device::Pc& pc) { return !pc.com1.carrierDetect(); });
    g.afterwards();
    g.run();
    expectTheGameSurvived(g, c.name, false);
  }
}

// Ten seconds of moves, positions and text lines without a pause: the program keeps reading at
// its own pace, the player's keys still come through, and nothing is left stuck afterwards.
TEST(HostilePeerTest, APeerSendingWithoutPauseForTenSeconds) {
  CalledByAFakePeer g;
  std::string stream;
  // Mostly lines and moves off the grid, which are cheap to handle, so that what the network
  // still holds when the ten seconds are over is soon read, even in a slow build.
  for (int i = 0; i < 50; ++i) {
    if (i % 5 == 0) stream += std::string("\xff\x01\x01\x02\x01\xff\x02\x01\x01\x01", 10);
    if (i % 25 == 0) stream += "\x06" + randomBytes(117, static_cast<unsigned>(i));
    stream += "a line from a peer that never stops\r";
    stream += std::string("\xff\x00\x00\xc8\xc8", 5);
  }
  std::atomic<bool> flooding{true};
  std::thread flood;
  g.host.then(
      [&](device::Pc&) {
        flood = std::thread([&] {
          auto until = std::chrono::steady_clock::now() + 10s;
          while (std::chrono::steady_clock::now() < until && g.peer.send(stream, until)) {
          }
          g.peer.send(kLastMessage);
          flooding = false;
        });
      },
      1);
  g.host.key("\t", 2).typeText("during\r", 1);
  g.host.until([&](device::Pc& pc) { return !flooding && lastMessageRead(pc); }, 120s);
  g.afterwards();
  g.run();
  flood.join();
  expectTheGameSurvived(g, "ten seconds of bytes");
  EXPECT_NE(g.peer.received().find("during\r"), std::string::npos);
}

// A PC that waited for the call, on a cable whose call can come back; the test is the far side.
struct OnACableThatComesBack {
  OnACableThatComesBack() {
    cable.setResumable(true);
    testing::writeTestPieces(assets);
    testing::copyOpeningPictures(assets);
    testing::passOpeningPictures(host);
  }
  void run() { testing::runWholeSystem(pc); }

  line::cable::TestCable cable;
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
  device::Pc pc{host, {dir.path(), assets.path()}, {cable.end(0), nullptr}};
};

constexpr std::string_view kHangUp = "\x07\r\r~~~+++~~~ATH0\rATS0=0\r";

// The call comes back, the PC sends its note, and the far side sends none: nothing, a move, or
// the start of a note. The PC waits for it no longer than it may, then plays on: a message
// typed goes out and F9 ends the call.
TEST(HostilePeerTest, APeerThatComesBackWithoutItsNoteHoldsTheGameNoLonger) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"nothing after the return", ""},
               {"a move instead of the note", std::string("\xff\x0a\x01\x09\x03", 5)},
               {"the start of a note and nothing more", std::string("\x08\x00\x00", 3)}};
  for (const auto& c : cases) {
    OnACableThatComesBack g;
    std::size_t sentBeforeReturn = 0;
    g.host.key("t", 1).key("2", 1).key("1", 1).key("1", 3).wait(5);
    g.host.then([&](device::Pc&) { g.cable.dropCall(); }, 1).wait(5);
    g.host.then([&](device::Pc&) {
      sentBeforeReturn = g.cable.sentLog(0).size();
      g.cable.restoreCall();
    });
    g.host.until([&](device::Pc&) { return g.cable.sentLog(0).size() > sentBeforeReturn; });
    g.host.then([&](device::Pc&) { g.cable.feed(0, c.bytes); });
    g.host.key("\t", 2).typeText("ok\r", 1);
    g.host.until([](device::Pc& pc) { return messageBar(pc) == "Current message:  ok "; });
    g.host.key(testing::fKey(9), 1).wait(5);
    g.run();

    std::string sent = g.cable.sentLog(0).substr(sentBeforeReturn);
    EXPECT_EQ(sent.substr(0, 1), "\x08") << c.name << ": the PC's own note went out";
    EXPECT_NE(sent.find("ok\r"), std::string::npos) << c.name;
    EXPECT_TRUE(sent.ends_with(kHangUp)) << c.name;
    EXPECT_EQ(g.pc.screen.mode(), device::ScreenMode::text80x25) << c.name << ": back at the menu";
  }
}

// More message lines typed while the call is down than the PC keeps: after the return, its note
// goes out first, then the last kHeldMessages lines in the order typed, each once.
TEST(HostilePeerTest, MessagesTypedWhileTheCallIsDownFollowTheReturnsNote) {
  OnACableThatComesBack g;
  std::size_t sentBeforeReturn = 0;
  g.host.key("t", 1).key("2", 1).key("1", 1).key("1", 3).wait(5);
  g.host.then([&](device::Pc&) { g.cable.dropCall(); }, 1).wait(5);
  std::string kept;
  for (std::size_t i = 1; i <= game::kHeldMessages + 1; ++i) {
    std::string line = "line " + std::to_string(i);
    g.host.key("\t", 2).typeText(line + "\r", 1);
    if (i > 1) kept += line + "\r";
  }
  g.host.then([&](device::Pc&) {
    sentBeforeReturn = g.cable.sentLog(0).size();
    g.cable.restoreCall();
  });
  g.host.until([&](device::Pc&) { return g.cable.sentLog(0).ends_with(kept); });
  g.host.key(testing::fKey(9), 1).wait(5);
  g.run();

  std::string sent = g.cable.sentLog(0).substr(sentBeforeReturn);
  ASSERT_GT(sent.size(), peer::kReturnNoteSize);
  EXPECT_EQ(sent.substr(0, 1), "\x08");
  EXPECT_EQ(sent.substr(peer::kReturnNoteSize), kept + std::string(kHangUp));
}

// While the PC waits for a call at the menu, the line never falls quiet: far more bytes wait
// than a menu key's time allows to read. The menu reads a receive buffer's worth and then takes
// its key: C cancels the wait (the modem's hang-up goes out), with the rest still unread.
TEST(HostilePeerTest, APeerStreamingAtTheMenuLeavesTheMenuItsKeys) {
  OnACableThatComesBack g;
  g.cable.setCarrier(0, false);
  const std::string stream(64 * 1024, 'x');
  g.host.key("t", 1).key("2", 1).key("1", 1);
  g.host.until([&](device::Pc&) { return g.cable.sentLog(0).find("ATS0=1") != std::string::npos; });
  g.host.then(
      [&](device::Pc& pc) {
        g.cable.feed(0, stream);
        pc.keyboard.pushKey("c");
      },
      5);
  g.host.until([&](device::Pc&) { return g.cable.sentLog(0).find("ATH0") != std::string::npos; });
  g.run();
  EXPECT_NE(g.cable.sentLog(0).find("ATH0"), std::string::npos);
  std::size_t unread = g.cable.takeSent(1).size();
  EXPECT_GE(unread, stream.size() - 2 * device::SerialPort::kReceiveBufferSize);
}
}  // namespace
}  // namespace riverlink
