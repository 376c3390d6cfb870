// A port whose line cannot be used yet: opening it fails with the reason given.
#pragma once

#include <string>

#include "device/serial_line.h"

namespace riverlink::line {

class UnavailableLine : public device::SerialLine {
 public:
  explicit UnavailableLine(std::string reason) : reason_(std::move(reason)) {}

  std::optional<std::string> open() override { return reason_; }
  void close() override {}
  std::size_t receive(std::span<std::uint8_t>) override { return 0; }
  std::size_t transmit(std::span<const std::uint8_t>) override { return 0; }
  bool transmitDone() override { return true; }
  bool clearToSend() override { return false; }
  bool carrierDetect() override { return false; }
  device::LineFault takeFault() override { return device::LineFault::none; }
  void setWakeup(std::function<void()>) override {}

 private:
  std::string reason_;
};

}  // namespace riverlink::line
