// A line for tests of the game alone: no carrier, every byte taken and none received. Tests
// derive from it what the line is to report.
#pragma once

#include <string>
#include <vector>

#include "device/serial_line.h"

namespace riverlink::testing {

class SilentLine : public device::SerialLine {
 public:
  std::optional<std::string> open() override { return std::nullopt; }
  void close() override {}
  std::size_t receive(std::span<std::uint8_t>) override { return 0; }
  std::size_t transmit(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
  bool transmitDone() override { return true; }
  bool clearToSend() override { return true; }
  bool carrierDetect() override { return false; }
  device::LineFault takeFault() override { return device::LineFault::none; }
  void setWakeup(std::function<void()>) override {}
};

// A silent line that makes calls, and has none to report until a test says otherwise.
class SilentCallLine : public SilentLine, public device::CallLine {
 public:
  device::CallLine* callLine() override { return this; }
  std::vector<std::string> statusRows() override { return {}; }
  bool callResumable() override { return false; }
  std::uint32_t callReturns() override { return 0; }
  void takeReturn(std::uint32_t) override {}
  std::string callAddress() override { return {}; }
  bool comeBack(const std::string&) override { return false; }
};

}  // namespace riverlink::testing
