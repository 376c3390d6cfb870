/*
 * Two side records under one mutex stand in for the wire: an end reads its own side's incoming
 * queue, and what it sends lands in the other side's. The test's calls change the same records
 * from outside. Wake functions run only after the lock is released, because a woken side may call
 * straight back into the cable. Each restored call raises a return count on both sides, and until
 * a side takes that return, what it sends is lost and what it receives waits apart.
 */
#include "line/cable/test_cable.h"

#include <algorithm>
#include <utility>

namespace riverlink::line::cable {

// One side's view of the cable; it keeps no line state of its own. Destroying an end closes it,
// which locks the cable's mutex, so the cable must outlive its ends.
class TestCable::End : public device::SerialLine, public device::CallLine {
 public:
  End(TestCable& cable, int side) : cable_(cable), side_(side) {}
  ~End() override { close(); }

  std::optional<std::string> open() override {
    std::lock_guard lock(cable_.mutex_);
    cable_.sides_[side_].open = true;
    return std::nullopt;
  }
  void close() override {
    std::lock_guard lock(cable_.mutex_);
    cable_.sides_[side_].open = false;
  }
  std::size_t receive(std::span<std::uint8_t> buffer) override {
    std::lock_guard lock(cable_.mutex_);
    auto& incoming = cable_.sides_[side_].incoming;
    // Never waits: an empty queue gives 0, and a short buffer leaves the rest queued in order for
    // the next call.
    std::size_t n = std::min(buffer.size(), incoming.size());
    std::copy_n(incoming.begin(), n, buffer.begin());
    incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  std::size_t transmit(std::span<const std::uint8_t> bytes) override {
    std::size_t n;
    {
      std::lock_guard lock(cable_.mutex_);
      n = cable_.putOnWire(side_, bytes);
    }
    // Must stay outside the block above, since wakeSide takes the same non-recursive mutex. Bytes
    // that were held or lost count in n too, so a wakeup can come with nothing to read.
    if (n) cable_.wakeSide(1 - side_);
    return n;
  }
  bool transmitDone() override {
    std::lock_guard lock(cable_.mutex_);
    // Only a held side fills this queue, so a side that is not held reports done as soon as
    // transmit returns.
    return cable_.sides_[side_].queued.empty();
  }
  bool clearToSend() override {
    std::lock_guard lock(cable_.mutex_);
    return cable_.sides_[side_].clearToSend;
  }
  bool carrierDetect() override {
    std::lock_guard lock(cable_.mutex_);
    return cable_.sides_[side_].carrier;
  }
  device::LineFault takeFault() override {
    std::lock_guard lock(cable_.mutex_);
    // Reading clears the fault, so each injected fault is reported once; a second one injected
    // before the read replaces the first.
    return std::exchange(cable_.sides_[side_].fault, device::LineFault::none);
  }
  void setWakeup(std::function<void()> wake) override {
    std::lock_guard lock(cable_.mutex_);
    cable_.sides_[side_].wake = std::move(wake);
  }
  device::CallLine* callLine() override { return this; }
  std::vector<std::string> statusRows() override {
    std::lock_guard lock(cable_.mutex_);
    return cable_.dropped_ ? cable_.statusRows_ : std::vector<std::string>{};
  }
  bool callResumable() override {
    std::lock_guard lock(cable_.mutex_);
    return cable_.resumable_;
  }
  std::uint32_t callReturns() override {
    std::lock_guard lock(cable_.mutex_);
    return cable_.sides_[side_].returns;
  }
  void takeReturn(std::uint32_t returns) override {
    std::lock_guard lock(cable_.mutex_);
    Side& side = cable_.sides_[side_];
    // A count that is no longer current is ignored: after two restores the count is 2, and taking
    // 1 changes nothing, so the side must take 2.
    if (returns != side.returns) return;
    side.returnsTaken = returns;
    // Whatever was still unread from before the drop is discarded here, and the bytes that waited
    // apart become the incoming queue.
    side.incoming = std::exchange(side.afterReturn, {});
  }
  std::string callAddress() override { return {}; }
  bool comeBack(const std::string& /*address*/) override { return false; }
  // The digest crosses as a heartbeat would: not while the call is down or this side's
  // transmission is held.
  void setBoardDigest(std::optional<std::uint64_t> digest) override {
    std::lock_guard lock(cable_.mutex_);
    Side& side = cable_.sides_[side_];
    if (!cable_.dropped_ && !side.held) side.digestHeard = digest;
  }
  std::optional<std::uint64_t> farBoardDigest() override {
    std::lock_guard lock(cable_.mutex_);
    // A digest is stored with the side that gave it, so hearing the far one means reading the
    // other side's record.
    return cable_.sides_[1 - side_].digestHeard;
  }

 private:
  TestCable& cable_;
  int side_;
};

TestCable::TestCable() = default;
TestCable::~TestCable() = default;

std::unique_ptr<device::SerialLine> TestCable::end(int side) {
  return std::make_unique<End>(*this, side);
}

// Returns how many bytes the sender may consider sent, and logs exactly those. The caller holds
// the lock.
std::size_t TestCable::putOnWire(int side, std::span<const std::uint8_t> bytes) {
  Side& from = sides_[side];
  Side& to = sides_[1 - side];
  // Also true after the call is back, until the sender itself takes the return. The full size is
  // reported so that the sender does not offer the same bytes again.
  if (dropped_ || from.returnsTaken != from.returns) {
    from.log.append(bytes.begin(), bytes.end());
    return bytes.size();  // lost on a call that is down
  }
  // A hold comes first: held bytes stay with the sender. Otherwise they go to the receiver, set
  // apart if it has not yet taken the latest return, because takeReturn throws its incoming queue
  // away.
  auto& wire =
      from.held ? from.queued : (to.returnsTaken != to.returns ? to.afterReturn : to.incoming);
  // With 4090 bytes waiting, a send of 10 is cut to 6. The inner min keeps the unsigned
  // subtraction from wrapping when feed or a released hold has grown the queue past the capacity:
  // 5000 waiting gives room for 0.
  std::size_t n = std::min(bytes.size(), kWireCapacity - std::min(kWireCapacity, wire.size()));
  wire.insert(wire.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  from.log.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

void TestCable::wakeSide(int side) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called without it, so the function may use the cable or set
    // another wakeup while it runs.
    wake = sides_[side].wake;
  }
  if (wake) wake();
}

void TestCable::feed(int side, std::string_view bytes) {
  {
    std::lock_guard lock(mutex_);
    // Goes straight into the queue, past the capacity limit, the dropped state and the other
    // side's log.
    sides_[side].incoming.insert(sides_[side].incoming.end(), bytes.begin(), bytes.end());
  }
  wakeSide(side);
}

std::string TestCable::takeSent(int side) {
  std::lock_guard lock(mutex_);
  // What a side sent lies in the other side's incoming queue. Bytes still held, or set apart until
  // a return is taken, do not show here.
  auto& wire = sides_[1 - side].incoming;
  std::string bytes(wire.begin(), wire.end());
  wire.clear();
  return bytes;
}

std::string TestCable::sentLog(int side) const {
  std::lock_guard lock(mutex_);
  return sides_[side].log;
}

void TestCable::setCarrier(int side, bool present) {
  {
    std::lock_guard lock(mutex_);
    sides_[side].carrier = present;
  }
  wakeSide(side);
}

void TestCable::setClearToSend(int side, bool active) {
  std::lock_guard lock(mutex_);
  sides_[side].clearToSend = active;
}

void TestCable::holdTransmission(int side, bool held) {
  {
    std::lock_guard lock(mutex_);
    Side& from = sides_[side];
    from.held = held;
    if (!held) {
      auto& wire = sides_[1 - side].incoming;
      // Appended behind what is already on the wire, which keeps the sending order. The capacity
      // is not applied again, so the queue can exceed it.
      wire.insert(wire.end(), from.queued.begin(), from.queued.end());
      from.queued.clear();
    }
  }
  if (!held) wakeSide(1 - side);
}

void TestCable::injectFault(int side, device::LineFault fault) {
  std::lock_guard lock(mutex_);
  sides_[side].fault = fault;
}

void TestCable::setResumable(bool resumable) {
  std::lock_guard lock(mutex_);
  resumable_ = resumable;
}

void TestCable::dropCall() {
  {
    std::lock_guard lock(mutex_);
    dropped_ = true;
    // Both carriers fall under one lock before either side is woken, so neither can see the call
    // half down.
    for (Side& side : sides_) side.carrier = false;
  }
  wakeSide(0);
  wakeSide(1);
}

void TestCable::restoreCall() {
  {
    std::lock_guard lock(mutex_);
    dropped_ = false;
    for (Side& side : sides_) {
      side.carrier = true;
      // From here the side's takeReturn must be given this new count before putOnWire delivers its
      // bytes again.
      ++side.returns;
    }
  }
  wakeSide(0);
  wakeSide(1);
}

void TestCable::feedBoardDigest(int side, std::optional<std::uint64_t> digest) {
  std::lock_guard lock(mutex_);
  // Stored in the other side's record, where this side's farBoardDigest looks.
  sides_[1 - side].digestHeard = digest;
}

std::optional<std::uint64_t> TestCable::boardDigest(int side) const {
  std::lock_guard lock(mutex_);
  return sides_[side].digestHeard;
}

void TestCable::setStatusRows(std::vector<std::string> rows) {
  std::lock_guard lock(mutex_);
  statusRows_ = std::move(rows);
}

bool TestCable::isOpen(int side) const {
  std::lock_guard lock(mutex_);
  return sides_[side].open;
}

}  // namespace riverlink::line::cable
