// The PC keyboard: a buffer of up to 15 key texts filled by the host, read by the system.
// A key text is one byte for an ordinary key, or byte 0 and the scan code for an extended key.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "device/host.h"

namespace riverlink::device {

class Keyboard {
 public:
  static constexpr std::size_t kBufferSize = 15;

  explicit Keyboard(Host& host) : host_(host) {}

  std::string readKey();  // empty at once when no key waits
  int waitKey();          // one byte: an extended key gives 0, then its scan code without waiting
  void flushKeyboard();

  // Tells the host while a line is typed; readLine and the message editor hold one.
  class LineTyping {
   public:
    explicit LineTyping(Keyboard& keyboard) : host_(keyboard.host_) { host_.lineInput(true); }
    ~LineTyping() { host_.lineInput(false); }
    LineTyping(const LineTyping&) = delete;
    LineTyping& operator=(const LineTyping&) = delete;

   private:
    Host& host_;
  };

  // Host side: a key typed into a full buffer is dropped, as on the PC.
  void pushKey(std::string_view keyText);
  bool hasKey() const { return !buffer_.empty() || pendingScanCode_.has_value(); }
  // Whether the key text waits in the buffer, behind any others, without taking it.
  bool holds(std::string_view keyText) const {
    for (const auto& key : buffer_) {
      if (key == keyText) return true;
    }
    return false;
  }

 private:
  Host& host_;
  std::deque<std::string> buffer_;
  std::optional<std::uint8_t> pendingScanCode_;
};

}  // namespace riverlink::device
