// What sits behind a serial port: a real device, the built-in modem or a test cable. A line is
// a byte stream with the modem-control lines the port needs; it never blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "device/call_line.h"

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

  // The calls the line makes over a network, for a line that makes them (the built-in modem,
  // the page's modem, the tests' cable), the same for the line's whole life; none for a real
  // device.
  virtual CallLine* callLine() { return nullptr; }
};

}  // namespace riverlink::device
