// Two built-in modems calling each other on loopback, as two PCs' serial ports see them.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "device/run_system.h"
#include "flow/start_system.h"
#include "line/modem_line.h"
#include "line/modem_test_support.h"
#include "support/headless_pc.h"
#include "support/opening_steps.h"
#include "support/process_stat.h"
#include "support/test_pieces.h"

namespace riverlink {
namespace {

using testing::freeTcpPort;
using testing::modem;
using testing::SerialSide;

constexpr std::string_view kConnect = "\r\nCONNECT 2400\r\n";
constexpr std::string_view kNoCarrier = "\r\nNO CARRIER\r\n";
// What the game sends to end a call: a line end, the escape with its hang-up, and no answering.
constexpr std::string_view kHangUpSequence = "\r~~~+++~~~ATH0\rATS0=0\r";

std::string allByteValues() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// One side waiting on a free port, the other dialling it, both connected.
struct Call {
  int port = freeTcpPort();
  std::unique_ptr<SerialSide> answererSide = std::make_unique<SerialSide>(modem(port));
  std::unique_ptr<SerialSide> callerSide = std::make_unique<SerialSide>(modem(freeTcpPort()));
  SerialSide& answerer = *answererSide;
  SerialSide& caller = *callerSide;
  std::string code;

  void connect() {
    answerer.send("ATS0=1\r");
    ASSERT_TRUE(answerer.waitFor("OK\r\n"));
    EXPECT_EQ(answerer.take(), "ATS0=1\r\r\nOK\r\n");
    code = testing::callCodeOf(answerer);
    ASSERT_EQ(code.size(), 6u);
    caller.send("ATDT127.0.0.1:" + std::to_string(port) + "/" + code + "\r");
    ASSERT_TRUE(caller.waitFor(kConnect));
    EXPECT_TRUE(answerer.received().empty()) << "answered before the caller spoke";
    caller.send("\r");  // the game's line end as its carrier comes
    ASSERT_TRUE(answerer.waitFor(std::string(kConnect) + "\r"));
    EXPECT_EQ(answerer.take(), "\r\nRING\r\n" + std::string(kConnect) + "\r");
    caller.take();
  }
};

// Four ports with built-in modems, as the program starts: the menu runs no modem, and a WAIT
// starts the one of its port alone.
TEST(ModemLineTest, AModemStartsWithItsPortsFirstUse) {
  testing::TempFolder dir, assets;
  testing::writeTestPieces(assets);
  testing::copyOpeningPictures(assets);
  host::headless::HeadlessHost host;
  testing::passOpeningPictures(host);
  device::Pc pc{
      host,
      {dir.path(), assets.path()},
      {modem(freeTcpPort()), modem(freeTcpPort()), modem(freeTcpPort()), modem(freeTcpPort())}};
  int atMenu = -1, waiting = -1;
  std::string menu;
  bool shown = false;
  host.key("t", 1)
      .until([](device::Pc& p) { return testing::textAt(p.screen, 5, 1, 13) == "  MAIN MENU  "; })
      .then([&](device::Pc& p) {
        menu = testing::textAt(p.screen, 5, 1, 13);
        atMenu = testing::threadsNamed(::getpid(), "modem");
      });
  auto waitShown = [](device::Pc& p) {
    for (int row = 20; row <= 25; ++row) {
      if (testing::textAt(p.screen, row, 1, 80).find("Now waiting for call") != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  host.key("2", 1).key("2", 1).until(waitShown).then([&](device::Pc& p) {
    waiting = testing::threadsNamed(::getpid(), "modem");
    shown = waitShown(p);
  });
  host.key("c", 3);
  try {
    device::runSystem(pc, [&] { flow::startSystem(pc); });
  } catch (const host::headless::ScriptEnded&) {
  }
  EXPECT_EQ(menu, "  MAIN MENU  ");
  EXPECT_EQ(atMenu, 0) << "modem threads at the menu";
  EXPECT_TRUE(shown) << "no wait on port 2";
  EXPECT_EQ(waiting, 1) << "modem threads while port 2 waits";
}

TEST(ModemLineTest, ACallCarriesEveryByteBothWaysAndTheGamesHangUpEndsItOnBothSides) {
  Call call;
  call.connect();
  EXPECT_TRUE(call.caller.line().carrierDetect());
  EXPECT_TRUE(call.answerer.line().carrierDetect());

  std::string bytes = allByteValues();
  call.caller.send(bytes);
  call.answerer.send(bytes);
  ASSERT_TRUE(call.answerer.waitUntil([&] { return call.answerer.received().size() >= 256; }));
  ASSERT_TRUE(call.caller.waitUntil([&] { return call.caller.received().size() >= 256; }));
  EXPECT_EQ(call.answerer.take(), bytes);
  EXPECT_EQ(call.caller.take(), bytes);

  call.caller.send(kHangUpSequence);
  // Only the leading line end is data; the escape and the commands after it stay in the modem.
  ASSERT_TRUE(call.answerer.waitFor(kNoCarrier));
  EXPECT_EQ(call.answerer.take(), "\r" + std::string(kNoCarrier));
  ASSERT_TRUE(call.caller.waitFor("ATS0=0\r\r\nOK\r\n"));
  EXPECT_EQ(call.caller.take(), "\r\nOK\r\n~~ATH0\r\r\nOK\r\nATS0=0\r\r\nOK\r\n");
  EXPECT_FALSE(call.caller.line().carrierDetect());
  EXPECT_FALSE(call.answerer.line().carrierDetect());
}

TEST(ModemLineTest, BytesTheGameDoesNotReadYetWaitAndNoneIsLost) {
  Call call;
  call.connect();
  std::string burst;
  for (int i = 0; i < 1 << 20; ++i) burst += static_cast<char>((i * 7) ^ (i >> 8));
  // The far side sends while this side reads nothing for a while, then everything.
  std::thread sender([&] { call.caller.send(burst); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(
      call.answerer.waitUntil([&] { return call.answerer.received().size() >= burst.size(); }));
  sender.join();
  EXPECT_TRUE(call.answerer.take() == burst);
}

// The answer port stays open during the call, to serve the web page: a second caller is told
// the line is busy before any code is tested, with the code or without it, and never heard of
// on the answering side.
TEST(ModemLineTest, ASecondCallerIsToldTheLineIsBusyWhileTheCallIsUp) {
  Call call;
  call.connect();
  SerialSide third{modem(freeTcpPort())};
  third.send("ATD127.0.0.1:" + std::to_string(call.port) + "/" + call.code + "\r");
  EXPECT_TRUE(third.waitFor("\r\nBUSY\r\n"));
  EXPECT_EQ(third.received().find("CONNECT"), std::string::npos);
  third.take();
  third.send("ATD127.0.0.1:" + std::to_string(call.port) + "\r");
  EXPECT_TRUE(third.waitFor("\r\nBUSY\r\n"));
  EXPECT_FALSE(third.line().carrierDetect());
  EXPECT_EQ(call.answerer.take(), "");  // no ring, no bytes
  EXPECT_TRUE(call.answerer.line().carrierDetect());
}

TEST(ModemLineTest, ClosingThePortLeavesTheCallUpAndTheEndOfTheModemEndsIt) {
  Call call;
  call.connect();
  call.answerer.line().close();
  EXPECT_TRUE(call.answerer.line().carrierDetect());
  call.caller.send("still there");
  call.answerer.line().open();
  EXPECT_TRUE(call.answerer.waitFor("still there"));

  call.answererSide.reset();  // the program ends
  EXPECT_TRUE(call.caller.waitFor(kNoCarrier));
  EXPECT_FALSE(call.caller.line().carrierDetect());
}

TEST(ModemLineTest, ThePortInUseGivesError) {
  int port = freeTcpPort();
  int holder = ::socket(AF_INET6, SOCK_STREAM, 0);
  int on = 1;  // as the port's reservation is bound
  ASSERT_EQ(::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  SerialSide side{modem(port)};
  side.send("ATS0=1\r");
  EXPECT_TRUE(side.waitFor("\r\nERROR\r\n"));
  side.send("ATS0?\r");
  EXPECT_TRUE(side.waitFor("000"));
  ::close(holder);
}

TEST(ModemLineTest, ADialToAClosedPortGivesNoCarrier) {
  SerialSide side{modem(freeTcpPort())};
  side.send("ATDT127.0.0.1:" + std::to_string(freeTcpPort()) + "\r");
  EXPECT_TRUE(side.waitFor(kNoCarrier));
  EXPECT_FALSE(side.line().carrierDetect());
}

}  // namespace
}  // namespace riverlink
