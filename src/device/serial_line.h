// What sits behind a serial port: a real device, the built-in modem or a test cable. A line is
// a byte stream with the modem-control lines the port needs; it never blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace riverlink::device {

enum class LineFault {
  none,
  bytesLost,     // the device itself dropped received bytes
  receiveError,  // overrun, parity or framing error, or a break
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Starts using the line with data-terminal-ready and request-to-send raised. Gives a reason
  // for the user when the line cannot be used.
  virtual std::optional<std::string> open() = 0;
  // Stops reception and drops request-to-send; data-terminal-ready stays up.
  virtual void close() = 0;

  // Takes up to buffer.size() received bytes that are already there.
  virtual std::size_t receive(std::span<std::uint8_t> buffer) = 0;
  // Hands bytes to the line without waiting; returns how many it took (0 when it is full).
  virtual std::size_t transmit(std::span<const std::uint8_t> bytes) = 0;
  // True once every byte handed over has left.
  virtual bool transmitDone() = 0;

  virtual bool clearToSend() = 0;
  virtual bool carrierDetect() = 0;
  virtual LineFault takeFault() = 0;

  // While the line is open, `wake` is called from any thread when bytes arrive or a
  // modem-control line changes, so a waiting system notices at once.
  virtual void setWakeup(std::function<void()> wake) = 0;

  // What the line can tell the player beyond its result codes, for the menu's empty prompt
  // rows: the address to give a friend while waiting, why a call did not come. At most two
  // rows of at most 80 characters; none for a line that knows nothing more (a real device).
  virtual std::vector<std::string> statusRows() { return {}; }

  // A call that can come back after a drop. Both ends' lines agree on it as the call begins; a
  // line that cannot (a real device, a far side that never said it can) keeps these defaults,
  // and the game sends and reads exactly what it always has.
  virtual bool callResumable() { return false; }
  // How often the call has come back after a drop. From a drop until the game takes the
  // return, the line throws away what the game sends and holds what the far side sends.
  virtual std::uint32_t callReturns() { return 0; }
  // The game has seen the call come back `returns` times: what still waits from before the
  // drop is thrown away, and bytes pass both ways again.
  virtual void takeReturn(std::uint32_t /*returns*/) {}
  // What to dial to bring a call that can come back back, for a program that starts again in it
  // (a reloaded page); empty for a line that cannot.
  virtual std::string callAddress() { return {}; }
  // The program started again in such a call: the line takes it as dropped and dials
  // `address` again by itself. False for a line that cannot, or an address it cannot dial.
  virtual bool comeBack(const std::string& /*address*/) { return false; }
};

}  // namespace riverlink::device
