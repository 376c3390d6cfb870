#include "device/serial_port.h"

#include <chrono>
#include <iostream>

#include "device/error_stop.h"

namespace riverlink::device {

namespace {

// Each byte may wait this long for clear-to-send.
constexpr std::chrono::milliseconds kClearToSendLimit{1000};
// With the carrier absent the rest of a message may still be on its way (a cable without its
// carrier wire, a call just dropped): a read gives up only after this long with no byte.
constexpr std::chrono::seconds kQuietLineLimit{2};
// Lines wake the host when something happens; this only bounds a wait on one that cannot.
constexpr std::chrono::milliseconds kLineCheckInterval{50};

}  // namespace

SerialPort::SerialPort(Host& host, std::unique_ptr<SerialLine> line)
    : host_(host), line_(std::move(line)), calls_(line_ ? line_->callLine() : nullptr) {}

SerialPort::~SerialPort() {
  if (open_) line_->close();
}

void SerialPort::open() {
  if (open_) return;
  if (!line_) errorStop(errors::kDeviceUnavailable, "openSerial");
  if (auto problem = line_->open()) {
    std::cerr << "riverlink: serial port unavailable: " << *problem << std::endl;
    errorStop(errors::kDeviceUnavailable, "openSerial");
  }
  line_->setWakeup([&host = host_] { host.wake(); });
  received_.clear();
  line_->takeFault();  // what happened while nobody listened does not count
  open_ = true;
}

void SerialPort::close() {
  if (!open_) return;
  // The limit counts from the moment clear-to-send was last seen active, so each byte still
  // queued gets its full second, however long the whole drain takes.
  auto lastClear = host_.now();
  while (!line_->transmitDone()) {
    if (line_->clearToSend()) {
      lastClear = host_.now();
    } else if (host_.now() - lastClear > kClearToSendLimit) {
      errorStop(errors::kDeviceTimeout, "closeFile");
    }
    host_.waitUntil(host_.now() + std::chrono::milliseconds(5));
  }
  abandon();
}

void SerialPort::abandon() {
  if (!open_) return;
  line_->setWakeup({});
  line_->close();
  received_.clear();
  open_ = false;
}

void SerialPort::checkFault(std::string_view operation) {
  switch (line_->takeFault()) {
    case LineFault::none:
      return;
    case LineFault::bytesLost:
      errorStop(errors::kBufferOverflow, operation);
    case LineFault::receiveError:
      errorStop(errors::kDeviceIoError, operation);
  }
}

void SerialPort::fill() {
  std::uint8_t chunk[kReceiveBufferSize];
  std::size_t room = kReceiveBufferSize - received_.size();
  if (room == 0) return;
  std::size_t n = line_->receive(std::span(chunk, room));
  received_.insert(received_.end(), chunk, chunk + n);
}

void SerialPort::waitForClearToSend(std::string_view operation) {
  if (line_->clearToSend()) return;
  auto deadline = host_.now() + kClearToSendLimit;
  while (!line_->clearToSend()) {
    if (host_.now() >= deadline) errorStop(errors::kDeviceTimeout, operation);
    host_.waitUntil(std::min(deadline, host_.now() + std::chrono::milliseconds(10)));
  }
}

void SerialPort::serialSend(std::string_view bytes, bool lineEnd) {
  constexpr std::string_view op = "serialSend";
  if (!open_) errorStop(errors::kBadFileNameOrNumber, op);
  auto sendByte = [&](std::uint8_t byte) {
    waitForClearToSend(op);
    while (line_->transmit(std::span(&byte, 1)) == 0) {
      waitForClearToSend(op);
      host_.waitUntil(host_.now() + std::chrono::milliseconds(2));
    }
  };
  for (char c : bytes) sendByte(static_cast<std::uint8_t>(c));
  if (lineEnd) sendByte(13);
}

bool SerialPort::serialWaiting() {
  if (!open_) errorStop(errors::kBadFileNameOrNumber, "serialWaiting");
  checkFault("serialWaiting");
  fill();
  host_.poll(received_.empty());
  return !received_.empty();
}

std::optional<std::string> SerialPort::serialReadBytes(std::size_t n,
                                                       std::optional<Nanoseconds> deadline,
                                                       const std::function<bool()>& giveUp) {
  constexpr std::string_view op = "serialReadBytes";
  if (!open_) errorStop(errors::kBadFileNameOrNumber, op);
  std::string bytes;
  // Once the call has come back after a drop, the rest of a message begun before it never
  // comes: the far side's bytes from then on start a message of their own.
  const std::uint32_t returns = callReturns();
  // At line speed the buffer runs dry between almost any two bytes, so a low carrier alone
  // never ends the read: only a low carrier and a quiet line together do.
  auto lastSign = host_.now();
  while (bytes.size() < n) {
    checkFault(op);
    fill();
    if (!received_.empty()) {
      bytes += static_cast<char>(received_.front());
      received_.pop_front();
      lastSign = host_.now();
      continue;
    }
    if (callReturns() != returns) return std::nullopt;
    if ((deadline && host_.now() >= *deadline) || (giveUp && giveUp())) return std::nullopt;
    if (line_->carrierDetect()) {
      lastSign = host_.now();
    } else if (host_.now() - lastSign >= kQuietLineLimit) {
      return std::nullopt;
    }
    auto next = host_.now() + kLineCheckInterval;
    host_.waitUntil(deadline ? std::min(next, *deadline) : next);
  }
  return bytes;
}

void SerialPort::takeReturn(std::uint32_t returns) {
  if (!open_) return;
  if (calls_) calls_->takeReturn(returns);
  received_.clear();
}

bool SerialPort::carrierDetect() {
  return open_ && line_->carrierDetect();
}

}  // namespace riverlink::device
