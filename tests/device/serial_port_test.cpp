// Serial ports: bytes through a pseudo-terminal and a test cable, back-pressure, the
// clear-to-send limit, line faults and a dead line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "device/error_stop.h"
#include "line/test_cable.h"
#include "line/tty_line.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::ErrorStop;

using testing::stopText;

struct CabledPc {
  line::TestCable cable;
  testing::TempFolder dir, assets;
  headless::HeadlessHost host;
  device::Pc pc{host, {dir.path(), assets.path()}, {cable.end(0), nullptr}};
};

TEST(SerialPortTest, SendsTextsAndLineEndsAsBytes) {
  CabledPc m;
  m.pc.files.openSerial("1");
  m.pc.com1.serialSend("ATS0=0", true);
  m.pc.files.printToFile(1, "", true);
  EXPECT_EQ(m.cable.takeSent(0), "ATS0=0\r\r");
}

TEST(SerialPortTest, PortTwoWithoutHardwareIsUnavailable) {
  CabledPc m;
  EXPECT_EQ(stopText([&] { m.pc.files.openSerial("2"); }), "Device unavailable");
}

TEST(SerialPortTest, ReceiveBufferTakesOnly512BytesAndLeavesTheRestOnTheLine) {
  CabledPc m;
  m.pc.files.openSerial("1");
  std::string burst(2000, 'x');
  m.cable.feed(0, burst);
  EXPECT_TRUE(m.pc.com1.serialWaiting());
  auto first = m.pc.com1.serialReadBytes(512);
  ASSERT_TRUE(first);
  auto rest = m.pc.com1.serialReadBytes(2000 - 512);  // nothing was lost, nothing overflowed
  ASSERT_TRUE(rest);
  EXPECT_EQ(*first + *rest, burst);
  EXPECT_FALSE(m.pc.com1.serialWaiting());
}

TEST(SerialPortTest, ReadWaitsForLateBytes) {
  CabledPc m;
  m.host.then([&](device::Pc&) { m.cable.feed(0, "late"); }, 30);
  m.pc.files.openSerial("1");
  EXPECT_EQ(m.pc.com1.serialReadBytes(4), "late");
  EXPECT_GE(m.host.tickNow(), 30);
}

TEST(SerialPortTest, AWaitOnALineWithoutCarrierEnds) {
  CabledPc m;
  m.pc.files.openSerial("1");
  m.cable.feed(0, "ab");
  m.cable.setCarrier(0, false);
  EXPECT_EQ(m.pc.com1.serialReadBytes(2), "ab");  // what arrived is still read
  EXPECT_EQ(m.pc.com1.serialReadBytes(1), std::nullopt);
}

TEST(SerialPortTest, ClearToSendHeldInactiveTimesOutAfterOneSecond) {
  CabledPc m;
  m.pc.files.openSerial("1");
  m.cable.setClearToSend(0, false);
  auto start = m.host.now();
  EXPECT_EQ(stopText([&] { m.pc.com1.serialSend("A", false); }), "Device timeout");
  EXPECT_NEAR(std::chrono::duration<double>(m.host.now() - start).count(), 1.0, 0.02);
  EXPECT_EQ(m.cable.sentLog(0), "");
}

TEST(SerialPortTest, LineFaultsStopOnTheNextRead) {
  struct Case {
    device::LineFault fault;
    std::string text;
  } cases[] = {{device::LineFault::bytesLost, "Communication-buffer overflow"},
               {device::LineFault::receiveError, "Device I/O error"}};
  for (const auto& c : cases) {
    CabledPc m;
    m.pc.files.openSerial("1");
    m.cable.injectFault(0, c.fault);
    EXPECT_EQ(stopText([&] { m.pc.com1.serialWaiting(); }), c.text);
  }
}

TEST(SerialPortTest, ClosingDiscardsUnreadBytesAndFreesFileOne) {
  CabledPc m;
  m.pc.files.openSerial("1");
  m.cable.feed(0, "unread");
  EXPECT_TRUE(m.pc.com1.serialWaiting());
  m.pc.files.closeFile(1);
  EXPECT_FALSE(m.cable.isOpen(0));
  EXPECT_EQ(stopText([&] { m.pc.com1.serialWaiting(); }), "Bad file name or number");
  m.pc.files.openSerial("1");
  EXPECT_FALSE(m.pc.com1.serialWaiting());
}

// A pseudo-terminal pair: the program's port on one side, the test on the other.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master_);
    unlockpt(master_);
    name_ = ptsname(master_);
  }
  ~PseudoTerminal() { close(master_); }
  const std::string& name() const { return name_; }
  void write(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += n;
      else
        waitFor(POLLOUT);
    }
  }
  std::string read(std::size_t n) {
    std::string bytes;
    while (bytes.size() < n && waitFor(POLLIN)) {
      char chunk[512];
      ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got > 0) bytes.append(chunk, got);
    }
    return bytes;
  }

 private:
  bool waitFor(short events) {
    pollfd p{master_, events, 0};
    return poll(&p, 1, 5000) > 0;
  }
  int master_ = -1;
  std::string name_;
};

TEST(SerialPortTest, EveryByteValueCrossesAPseudoTerminalUnchanged) {
  PseudoTerminal pty;
  testing::TempFolder dir, assets;
  headless::HeadlessHost host;
  device::Pc pc{
      host, {dir.path(), assets.path()}, {std::make_unique<line::TtyLine>(pty.name()), nullptr}};
  pc.files.openSerial("1");
  EXPECT_TRUE(pc.com1.carrierDetect());  // no modem lines: a carrier while open

  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  pc.com1.serialSend(all, false);
  EXPECT_EQ(pty.read(256), all);

  pty.write(all);
  host.setLinger(std::chrono::seconds(5));
  EXPECT_EQ(pc.com1.serialReadBytes(256), all);
  pc.files.closeFile(1);
}

TEST(SerialPortTest, AnUnusableDeviceIsUnavailable) {
  testing::TempFolder dir, assets;
  headless::HeadlessHost host;
  device::Pc pc{host,
                {dir.path(), assets.path()},
                {std::make_unique<line::TtyLine>(dir.path() / "no-such-tty"), nullptr}};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(stopText([&] { pc.files.openSerial("1"); }), "Device unavailable");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no-such-tty"), std::string::npos);
}

}  // namespace
}  // namespace riverlink
