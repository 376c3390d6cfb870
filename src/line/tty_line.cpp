#include "line/tty_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace riverlink::line {

TtyLine::TtyLine(std::filesystem::path path) : path_(std::move(path)) {}

TtyLine::~TtyLine() {
  close();
}

std::optional<std::string> TtyLine::open() {
  if (fd_) return std::nullopt;
  // Non-blocking, so the open never waits for the carrier.
  os::UniqueFd device(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!device) return path_.string() + ": " + std::strerror(errno);
  int fd = device.get();
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    return path_.string() + ": not a serial device (" + std::strerror(errno) + ")";
  }
  ::cfmakeraw(&settings);
  ::cfsetispeed(&settings, B2400);
  ::cfsetospeed(&settings, B2400);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;  // HUPCL off: closing leaves DTR up
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) return path_.string() + ": " + std::strerror(errno);
  ::tcflush(fd, TCIOFLUSH);
  int raise = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIS, &raise);  // a pseudo-terminal has no modem lines; that is fine
  serial_icounter_struct counts{};
  if (::ioctl(fd, TIOCGICOUNT, &counts) == 0) {
    overruns_ = counts.buf_overrun;
    receiveErrors_ = counts.overrun + counts.frame + counts.parity + counts.brk;
  }
  // Without its watcher the line would never wake a waiting system: the port is not usable.
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return path_.string() + ": " + std::strerror(errno);
  stopRead_.reset(stop[0]);
  stopWrite_.reset(stop[1]);
  fd_ = std::move(device);
  gone_ = false;
  try {
    watcher_ = std::thread([this] { watch(); });
  } catch (const std::system_error& failure) {
    fd_.reset();
    stopRead_.reset();
    stopWrite_.reset();
    return path_.string() + ": " + failure.what();
  }
  return std::nullopt;
}

void TtyLine::stopWatching() {
  if (watcher_.joinable()) {
    char stop = 1;
    [[maybe_unused]] auto ignored = ::write(stopWrite_.get(), &stop, 1);
    watcher_.join();
  }
  stopRead_.reset();
  stopWrite_.reset();
}

void TtyLine::close() {
  if (!fd_) return;
  stopWatching();
  int drop = TIOCM_RTS;
  ::ioctl(fd_.get(), TIOCMBIC, &drop);
  fd_.reset();
}

// Wakes the system when bytes arrive, then waits for it to take them before looking again, so
// unread bytes do not keep the watcher busy. A device that is gone is no longer watched: it
// would report an error without end.
void TtyLine::watch() {
  for (;;) {
    bool gone = gone_;
    pollfd fds[2] = {{stopRead_.get(), POLLIN, 0},
                     {fd_.get(), static_cast<short>(readPending_ ? 0 : POLLIN), 0}};
    int ready = ::poll(fds, gone ? 1 : 2, gone ? -1 : readPending_ ? 20 : 500);
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents) return;
    if (fds[1].revents & POLLNVAL) gone_ = true;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) readPending_ = true;
    if (readPending_ || ready == 0) wake_.call();
    if (fds[1].revents & POLLHUP) {
      // A pseudo-terminal whose other side is closed reports a hang-up until it is reopened:
      // a pause, which the close still ends at once.
      pollfd stop{stopRead_.get(), POLLIN, 0};
      if (::poll(&stop, 1, 50) > 0) return;
    }
  }
}

std::size_t TtyLine::receive(std::span<std::uint8_t> buffer) {
  if (!fd_ || buffer.empty()) return 0;
  if (gone_) return 0;
  ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
  // With no byte waiting a raw read gives 0, as does a device that hung up: only the
  // modem-control reads and the writes tell the two apart.
  if (n < 0) noteFailure(errno);
  readPending_ = false;
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t TtyLine::transmit(std::span<const std::uint8_t> bytes) {
  if (!fd_ || bytes.empty()) return 0;
  if (gone_) return 0;
  ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
  if (n < 0) noteFailure(errno);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// What is queued on a device that is gone never leaves, so it counts as sent.
bool TtyLine::transmitDone() {
  if (!fd_ || gone_) return true;
  int queued = 0;
  return ::ioctl(fd_.get(), TIOCOUTQ, &queued) != 0 || queued == 0;
}

void TtyLine::noteFailure(int error) {
  // EAGAIN is an empty or full buffer, EINTR a signal; neither says anything about the device.
  if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) gone_ = true;
}

int TtyLine::modemBits() {
  if (!fd_ || gone_) return kGone;
  int bits = 0;
  if (::ioctl(fd_.get(), TIOCMGET, &bits) == 0) return bits;
  // ENOTTY and EINVAL: a device without modem lines. Anything else is a device that failed,
  // which must not read as a line that is clear to send with a carrier.
  if (errno == ENOTTY || errno == EINVAL) return kNoModemLines;
  noteFailure(errno);
  return kGone;
}

// Without modem lines (a pseudo-terminal) the line behaves like a null-modem cable: clear to
// send, and a carrier while the port is open. A device that is gone has neither: its call has
// dropped, and a send to it runs into the clear-to-send limit.
bool TtyLine::clearToSend() {
  int bits = modemBits();
  if (bits == kNoModemLines) return true;
  return bits != kGone && (bits & TIOCM_CTS) != 0;
}

bool TtyLine::carrierDetect() {
  int bits = modemBits();
  if (bits == kNoModemLines) return true;
  return bits != kGone && (bits & TIOCM_CAR) != 0;
}

device::LineFault TtyLine::takeFault() {
  serial_icounter_struct counts{};
  if (!fd_ || gone_ || ::ioctl(fd_.get(), TIOCGICOUNT, &counts) != 0)
    return device::LineFault::none;
  // The kernel's own buffer overflowing loses bytes; the others are errors on the line.
  int overruns = counts.buf_overrun;
  int receiveErrors = counts.overrun + counts.frame + counts.parity + counts.brk;
  auto fault = device::LineFault::none;
  if (receiveErrors != receiveErrors_) fault = device::LineFault::receiveError;
  if (overruns != overruns_) fault = device::LineFault::bytesLost;
  overruns_ = overruns;
  receiveErrors_ = receiveErrors;
  return fault;
}

void TtyLine::setWakeup(std::function<void()> wake) {
  wake_.set(std::move(wake));
}

}  // namespace riverlink::line
