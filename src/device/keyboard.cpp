/*
 * Hands the key texts queued by the host to the system, either whole through readKey or one byte
 * at a time through waitKey. Both take from the front of the same queue, and a scan code left over
 * from waitKey goes out before the next queued key.
 */
#include "device/keyboard.h"

namespace riverlink::device {

void Keyboard::pushKey(std::string_view keyText) {
  if (keyText.empty() || keyText.size() > 2 || buffer_.size() >= kBufferSize) return;
  buffer_.emplace_back(keyText);
}

std::string Keyboard::readKey() {
  host_.poll(!hasKey());
  if (pendingScanCode_) {
    std::string key(1, static_cast<char>(*pendingScanCode_));
    pendingScanCode_.reset();
    return key;
  }
  if (buffer_.empty()) return {};
  std::string key = std::move(buffer_.front());
  buffer_.pop_front();
  return key;
}

int Keyboard::waitKey() {
  if (pendingScanCode_) {
    int code = *pendingScanCode_;
    pendingScanCode_.reset();
    return code;
  }
  host_.poll(false);
  while (buffer_.empty()) host_.waitUntil(std::nullopt);
  std::string key = std::move(buffer_.front());
  buffer_.pop_front();
  // A key queued as bytes 0 and 72 returns 0 now; 72 is kept and returned by the next call.
  if (key.size() == 2) pendingScanCode_ = static_cast<std::uint8_t>(key[1]);
  return static_cast<std::uint8_t>(key[0]);
}

void Keyboard::flushKeyboard() {
  host_.poll(false);
  buffer_.clear();
  pendingScanCode_.reset();
}

}  // namespace riverlink::device
