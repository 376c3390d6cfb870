// A serial device through termios (a real port with a modem, a null-modem cable, a USB
// adapter or a pseudo-terminal): raw 2400 8N1.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

#include "device/serial_line.h"
#include "os/unique_fd.h"
#include "os/wakeup_callback.h"

namespace riverlink::line {

class TtyLine : public device::SerialLine {
 public:
  explicit TtyLine(std::filesystem::path path);
  ~TtyLine() override;

  std::optional<std::string> open() override;
  void close() override;
  std::size_t receive(std::span<std::uint8_t> buffer) override;
  std::size_t transmit(std::span<const std::uint8_t> bytes) override;
  bool transmitDone() override;
  bool clearToSend() override;
  bool carrierDetect() override;
  device::LineFault takeFault() override;
  void setWakeup(std::function<void()> wake) override;

 private:
  // TIOCM_* bits; kNoModemLines where the device has none (a pseudo-terminal), kGone once it
  // has failed (unplugged).
  static constexpr int kNoModemLines = -1, kGone = -2;
  int modemBits();
  // Notes a failed call: an unplugged device fails with EIO, ENXIO or ENODEV from then on.
  void noteFailure(int error);
  void watch();
  void stopWatching();

  std::filesystem::path path_;
  os::UniqueFd fd_;
  os::UniqueFd stopRead_, stopWrite_;  // a pipe that ends the watcher
  std::thread watcher_;
  os::WakeupCallback wake_;
  std::atomic<bool> readPending_{false};
  std::atomic<bool> gone_{false};
  // The device's error counters when last looked at, to tell new losses from old ones.
  int overruns_ = 0, receiveErrors_ = 0;
};

}  // namespace riverlink::line
