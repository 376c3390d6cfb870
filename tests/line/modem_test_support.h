// Helpers for tests of the built-in modem on loopback: a free TCP port, and a serial side that
// collects what the modem sends it and reads its status rows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "device/serial_line.h"

namespace riverlink::testing {

// A TCP port that no socket holds on any address, kept from every other program on the machine
// until this one ends; a program that binds it with SO_REUSEADDR (the built-in modem) may still
// listen on it.
int freeTcpPort();

// A built-in modem that answers calls at `answerPort` and asks no router to map it.
std::unique_ptr<device::SerialLine> modem(int answerPort);

// The serial side of a line: sends commands and data, and gathers what comes back.
class SerialSide {
 public:
  explicit SerialSide(std::unique_ptr<device::SerialLine> line);
  ~SerialSide();

  void send(std::string_view bytes);
  // Waits (at most half a minute) until what arrived contains `text`.
  bool waitFor(std::string_view text);
  bool waitUntil(const std::function<bool()>& condition);
  // Everything received so far, taken.
  std::string take();
  const std::string& received() const { return received_; }
  device::SerialLine& line() { return *line_; }
  // The line's calls: only for a line that makes them.
  device::CallLine& calls() { return *line_->callLine(); }

 private:
  void pump();

  std::unique_ptr<device::SerialLine> line_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::string received_;
};

// The call code of the wait `answerer` is in, as its ATI8 tells it; empty if it shows none.
// Leaves nothing in what `answerer` received.
std::string callCodeOf(SerialSide& answerer);

// Waits, as waitUntil does, until the first of the line's status rows contains `text`.
bool rowsSay(SerialSide& side, std::string_view text);

}  // namespace riverlink::testing
