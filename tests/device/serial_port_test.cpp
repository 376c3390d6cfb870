// Serial ports: bytes through a pseudo-terminal and a test cable, back-pressure, the
// clear-to-send limit, line faults and a dead line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <iostream>
#include <system_error>
#include <tuple>
#include <vector>

#include "device/error_stop.h"
#include "device/link_io.h"
#include "line/cable/test_cable.h"
#include "line/modem_line.h"
#include "line/tty_line.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::ErrorStop;

using testing::stopText;

struct CabledPc {
  line::cable::TestCable cable;
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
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

TEST(SerialPortTest, AWaitOnALineWithoutCarrierEndsAfterTwoQuietSeconds) {
  CabledPc m;
  m.pc.files.openSerial("1");
  m.cable.feed(0, "ab");
  m.cable.setCarrier(0, false);
  EXPECT_EQ(m.pc.com1.serialReadBytes(2), "ab");  // what arrived is still read
  // Bytes 1.5 s apart keep the read going; then the line stays quiet.
  m.host.then([&](device::Pc&) { m.cable.feed(0, "c"); }, 27);
  auto start = m.host.now();
  EXPECT_EQ(m.pc.com1.serialReadBytes(2), std::nullopt);
  EXPECT_NEAR(std::chrono::duration<double>(m.host.now() - start).count(), 3.5, 0.1);
}

// A far side that stops halfway with the carrier up holds a read only until its deadline, or
// until the player presses F9 or F10; bytes that came in time are read as ever.
TEST(SerialPortTest, AReadOfThePeerEndsAtItsDeadlineOrAtTheKeyThatLeaves) {
  struct Case {
    const char* name;
    std::string key;   // pressed after a second, before the deadline; none: no key
    double endsAfter;  // seconds
  } cases[] = {{"no key", "", 5},
               {"F9", std::string{'\0', 67}, 1},
               {"F10", std::string{'\0', 68}, 1},
               {"another key", "x", 5}};
  for (const auto& c : cases) {
    CabledPc m;
    m.pc.files.openSerial("1");
    m.cable.feed(0, "half");
    if (!c.key.empty()) m.host.key(c.key, 18.2);
    auto start = m.host.now();
    EXPECT_EQ(device::readPeerBytes(m.pc, 8, start + std::chrono::seconds(5)), std::nullopt)
        << c.name;
    EXPECT_NEAR(std::chrono::duration<double>(m.host.now() - start).count(), c.endsAfter, 0.1)
        << c.name;
  }
  CabledPc m;
  m.pc.files.openSerial("1");
  m.cable.feed(0, "whole");
  EXPECT_EQ(device::readPeerBytes(m.pc, 5, m.host.now() + std::chrono::seconds(5)), "whole");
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

// Each queued byte may wait its own second for clear-to-send while a close drains the port.
TEST(SerialPortTest, CloseGivesEachQueuedByteTheClearToSendLimit) {
  struct Case {
    const char* name;
    bool clearsAgain;
    std::string stop;
  } cases[] = {{"active for a moment after 0.8 s, then released 0.8 s later", true, "no stop"},
               {"never active again", false, "Device timeout"}};
  for (const auto& c : cases) {
    CabledPc m;
    m.pc.files.openSerial("1");
    m.cable.holdTransmission(0, true);
    m.pc.com1.serialSend("AB", false);
    m.cable.setClearToSend(0, false);
    if (c.clearsAgain) {
      m.host.then([&](device::Pc&) { m.cable.setClearToSend(0, true); }, 15)
          .then([&](device::Pc&) { m.cable.setClearToSend(0, false); }, 1)
          .then(
              [&](device::Pc&) {
                m.cable.setClearToSend(0, true);
                m.cable.holdTransmission(0, false);
              },
              15);
    }
    auto start = m.host.now();
    EXPECT_EQ(stopText([&] { m.pc.files.closeFile(1); }), c.stop) << c.name;
    double took = std::chrono::duration<double>(m.host.now() - start).count();
    EXPECT_NEAR(took, c.clearsAgain ? 1.7 : 1.0, 0.05) << c.name;
  }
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
  ~PseudoTerminal() { unplug(); }
  // Closes the test's side: the program's device hangs up, as a pulled USB adapter does.
  void unplug() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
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

// A PC whose port 1 is the program's side of a pseudo-terminal, open.
struct PtyPc {
  PtyPc() { pc.files.openSerial("1"); }
  std::tuple<PseudoTerminal&, device::Pc&, host::headless::HeadlessHost&> parts() {
    return {pty, pc, host};
  }
  PseudoTerminal pty;
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
  device::Pc pc{
      host, {dir.path(), assets.path()}, {std::make_unique<line::TtyLine>(pty.name()), nullptr}};
};

TEST(SerialPortTest, EveryByteValueCrossesAPseudoTerminalUnchanged) {
  PtyPc m;
  auto [pty, pc, host] = m.parts();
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

// The modem-control reads and the reads and writes of a device that went away fail: that is a
// dropped call and a port that is never clear to send, not a null-modem cable.
TEST(SerialPortTest, AnUnpluggedDeviceIsADroppedCallAndASendToItTimesOut) {
  PtyPc m;
  auto [pty, pc, host] = m.parts();
  pty.write("x");
  host.setLinger(std::chrono::seconds(5));
  EXPECT_EQ(pc.com1.serialReadBytes(1), "x");
  host.setLinger(std::chrono::milliseconds(0));  // nothing more will come: let the clock run
  pty.unplug();
  EXPECT_FALSE(pc.com1.carrierDetect());
  auto start = host.now();
  EXPECT_EQ(pc.com1.serialReadBytes(1), std::nullopt);  // freed after the quiet seconds
  EXPECT_NEAR(std::chrono::duration<double>(host.now() - start).count(), 2.0, 0.1);
  EXPECT_FALSE(pc.com1.serialWaiting());
  EXPECT_EQ(stopText([&] { pc.com1.serialSend("A", false); }), "Device timeout");
  pc.files.closeFile(1);  // nothing queued can leave a device that is gone: no wait
  EXPECT_FALSE(pc.com1.isOpen());
}

TEST(SerialPortTest, AnUnusableDeviceIsUnavailable) {
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
  device::Pc pc{host,
                {dir.path(), assets.path()},
                {std::make_unique<line::TtyLine>(dir.path() / "no-such-tty"), nullptr}};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(stopText([&] { pc.files.openSerial("1"); }), "Device unavailable");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no-such-tty"), std::string::npos);
}

// While it lives, the process can open no more descriptors.
struct NoFreeDescriptors {
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit few = old;
    few.rlim_cur = std::min<rlim_t>(old.rlim_cur, 64);
    ::setrlimit(RLIMIT_NOFILE, &few);
    for (int fd; (fd = ::dup(0)) >= 0;) held.push_back(fd);
  }
  ~NoFreeDescriptors() {
    for (int fd : held) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
  }
  rlimit old{};
  std::vector<int> held;
};

// A built-in modem that cannot get its descriptors as its port opens says so, and the end of
// the program does not wait for a modem that never started.
TEST(SerialPortTest, ABuiltInModemThatCannotBeSetUpIsUnavailable) {
  // What fails below is made once first, and the port's message is printed so once: a
  // sanitizer's check of a type it has not seen yet needs descriptors too.
  {
    line::ModemLine once{line::ModemSettings{.portMapping = false}};
    once.open();
  }
  std::cerr << std::flush;
  try {
    throw std::system_error(EMFILE, std::generic_category(), "seen");
  } catch (const std::system_error& seen) {
    EXPECT_NE(seen.what(), nullptr);
  }
  testing::TempFolder dir, assets;
  host::headless::HeadlessHost host;
  device::Pc pc{host,
                {dir.path(), assets.path()},
                {std::make_unique<line::ModemLine>(line::ModemSettings{}), nullptr}};
  EXPECT_EQ(stopText([&] { pc.files.openSerial("2"); }), "Device unavailable");  // no line there
  ::testing::internal::CaptureStderr();
  std::string stop;
  {
    NoFreeDescriptors exhausted;
    stop = stopText([&] { pc.files.openSerial("1"); });
  }
  EXPECT_EQ(stop, "Device unavailable");
  auto message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("cannot set up the modem"), std::string::npos) << message;
  EXPECT_NE(message.find("Too many open files"), std::string::npos) << message;
}

}  // namespace
}  // namespace riverlink
