// A serial port of the PC: a 512-byte receive buffer filled from its line only while there is
// room (so a fast sender is slowed down, never overrun), sending under the clear-to-send rule.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/host.h"
#include "device/serial_line.h"

namespace riverlink::device {

class SerialPort {
 public:
  static constexpr std::size_t kReceiveBufferSize = 512;

  // `line` may be empty: the port then has no hardware and opening it fails.
  SerialPort(Host& host, std::unique_ptr<SerialLine> line);
  ~SerialPort();

  void open();  // "Device unavailable" when the line cannot be used
  bool isOpen() const { return open_; }
  void close();  // sends what is queued, then discards what was received
  // Closes at once, waiting for nothing: what the line has not sent yet is left to it.
  void abandon();

  void serialSend(std::string_view bytes, bool lineEnd);
  bool serialWaiting();
  // The next n received bytes, waiting as long as it takes while the carrier is present;
  // empty once the carrier is absent and no byte has come for two seconds, so the caller is
  // never stuck on a dead line. Empty too once `deadline` has passed or `giveUp` holds, so a
  // far side that stops halfway holds nobody for longer than that.
  std::optional<std::string> serialReadBytes(std::size_t n,
                                             std::optional<Nanoseconds> deadline = std::nullopt,
                                             const std::function<bool()>& giveUp = {});
  bool carrierDetect();
  // The line's own report for the prompt rows (see CallLine::statusRows); none for a line that
  // makes no calls.
  std::vector<std::string> statusRows() {
    return calls_ ? calls_->statusRows() : std::vector<std::string>{};
  }
  // A call that comes back after a drop (see CallLine): taking a return also throws away
  // what the receive buffer still holds from before the drop.
  bool callResumable() { return open_ && calls_ && calls_->callResumable(); }
  std::uint32_t callReturns() { return open_ && calls_ ? calls_->callReturns() : 0; }
  void takeReturn(std::uint32_t returns);
  std::string callAddress() { return open_ && calls_ ? calls_->callAddress() : std::string(); }
  bool comeBack(const std::string& address) { return open_ && calls_ && calls_->comeBack(address); }
  // The two boards' digests carried by the call (see CallLine).
  void setBoardDigest(std::optional<std::uint64_t> digest) {
    if (open_ && calls_) calls_->setBoardDigest(digest);
  }
  std::optional<std::uint64_t> farBoardDigest() {
    return open_ && calls_ ? calls_->farBoardDigest() : std::nullopt;
  }

 private:
  void checkFault(std::string_view operation);
  void fill();
  void waitForClearToSend(std::string_view operation);

  Host& host_;
  std::unique_ptr<SerialLine> line_;
  CallLine* calls_;  // the line's calls, if it makes any
  bool open_ = false;
  std::deque<std::uint8_t> received_;
};

}  // namespace riverlink::device
