/*
 * Turns keys and typed characters into the bytes the PC keyboard delivers, keys through a table
 * and characters through code page 437.
 */
#include "host/window/pc_keys.h"

#include <array>
#include <cstdint>

#include "device/code_page_437.h"

namespace riverlink::host::window {

namespace {

struct KeyCode {
  PcKey key;
  std::uint8_t code;
  bool extended;  // sent as byte 0 and the scan code
};

// The scan codes have gaps (68 to 71, 73 to 75), so they are listed rather than computed from the
// order of PcKey.
constexpr std::array kKeyCodes = {
    KeyCode{PcKey::enter, 13, false}, KeyCode{PcKey::backspace, 8, false},
    KeyCode{PcKey::tab, 9, false},    KeyCode{PcKey::escape, 27, false},
    KeyCode{PcKey::f1, 59, true},     KeyCode{PcKey::f2, 60, true},
    KeyCode{PcKey::f3, 61, true},     KeyCode{PcKey::f4, 62, true},
    KeyCode{PcKey::f5, 63, true},     KeyCode{PcKey::f6, 64, true},
    KeyCode{PcKey::f7, 65, true},     KeyCode{PcKey::f8, 66, true},
    KeyCode{PcKey::f9, 67, true},     KeyCode{PcKey::f10, 68, true},
    KeyCode{PcKey::home, 71, true},   KeyCode{PcKey::up, 72, true},
    KeyCode{PcKey::pageUp, 73, true}, KeyCode{PcKey::left, 75, true},
    KeyCode{PcKey::right, 77, true},  KeyCode{PcKey::end, 79, true},
    KeyCode{PcKey::down, 80, true},   KeyCode{PcKey::pageDown, 81, true},
    KeyCode{PcKey::insert, 82, true}, KeyCode{PcKey::del, 83, true},
};

}  // namespace

std::string keyTextOf(PcKey key) {
  for (const auto& k : kKeyCodes) {
    if (k.key != key) continue;
    // Up gives the two bytes 0 and 72. The text starts with a zero byte, so readers must go by its
    // length, not stop at a terminator.
    if (k.extended) return std::string{'\0', static_cast<char>(k.code)};
    return std::string(1, static_cast<char>(k.code));
  }
  // Reached only by a key without a row above; a new PcKey needs one.
  return {};
}

std::optional<std::string> keyTextOfCharacter(char32_t c) {
  auto byte = device::codePage437Byte(c);
  if (!byte) return std::nullopt;
  return std::string(1, static_cast<char>(*byte));
}

}  // namespace riverlink::host::window
