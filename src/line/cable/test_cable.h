// A cable for tests: joins two in-process PCs, or one PC and a test that reads what it sent and
// feeds it bytes. Each side's carrier and clear-to-send can be set, and faults injected.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/serial_line.h"

namespace riverlink::line::cable {

class TestCable {
 public:
  static constexpr std::size_t kWireCapacity = 4096;  // bytes in flight each way

  TestCable();
  ~TestCable();

  // The line of side 0 or 1, to plug into a serial port.
  std::unique_ptr<device::SerialLine> end(int side);

  // Bytes arriving at `side` as if the other side had sent them.
  void feed(int side, std::string_view bytes);
  // What `side` sent that has not been taken yet by the other side or a test.
  std::string takeSent(int side);
  // Everything `side` has ever sent, for checking exact bytes.
  std::string sentLog(int side) const;
  void setCarrier(int side, bool present);
  void setClearToSend(int side, bool active);
  // While held, what `side` transmits stays queued in its port, as behind a modem that holds
  // clear-to-send inactive; releasing puts it on the wire.
  void holdTransmission(int side, bool held);
  void injectFault(int side, device::LineFault fault);
  bool isOpen(int side) const;

  // Both ends can resume a dropped call; off by default, as on a plain cable.
  void setResumable(bool resumable);
  // The call drops: both carriers go, and what either side sends is lost until it is back.
  void dropCall();
  // The call comes back: both carriers return and each side counts one more return. What
  // arrives at a side before it takes the return waits apart, after what came before the drop.
  void restoreCall();
  // Rows each end reports while the call is down.
  void setStatusRows(std::vector<std::string> rows);
  // The board digest `side` hears from the other side, as if the other side had given it.
  void feedBoardDigest(int side, std::optional<std::uint64_t> digest);
  // The digest `side` last gave that crossed to the other side.
  std::optional<std::uint64_t> boardDigest(int side) const;

 private:
  class End;
  struct Side {
    bool open = false, carrier = true, clearToSend = true;
    device::LineFault fault = device::LineFault::none;
    bool held = false;
    std::uint32_t returns = 0, returnsTaken = 0;
    std::optional<std::uint64_t> digestHeard;  // what the other side hears as this board's
    std::deque<std::uint8_t> incoming, queued, afterReturn;
    std::string log;
    std::function<void()> wake;
  };
  void wakeSide(int side);
  std::size_t putOnWire(int side, std::span<const std::uint8_t> bytes);  // with the lock held

  mutable std::mutex mutex_;
  std::array<Side, 2> sides_;
  bool resumable_ = false, dropped_ = false;
  std::vector<std::string> statusRows_;
};

}  // namespace riverlink::line::cable
