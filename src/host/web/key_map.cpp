#include "host/web/key_map.h"

#include <array>
#include <cstdint>

#include "device/code_page_437.h"

namespace riverlink::web {

namespace {

struct KeyCode {
  std::string_view key;
  std::uint8_t code;
  bool extended;  // sent as byte 0 and the scan code
};

// The keypad with NumLock off already arrives under the names of the keys it stands for. F5 to
// F8 mean nothing to the game, so they stay the browser's (F5 reloads, F7 caret browsing).
constexpr std::array kKeys = {
    KeyCode{"Enter", 13, false},  KeyCode{"Backspace", 8, false}, KeyCode{"Tab", 9, false},
    KeyCode{"Escape", 27, false}, KeyCode{"F1", 59, true},        KeyCode{"F2", 60, true},
    KeyCode{"F3", 61, true},      KeyCode{"F4", 62, true},        KeyCode{"F9", 67, true},
    KeyCode{"F10", 68, true},     KeyCode{"Home", 71, true},      KeyCode{"ArrowUp", 72, true},
    KeyCode{"PageUp", 73, true},  KeyCode{"ArrowLeft", 75, true}, KeyCode{"ArrowRight", 77, true},
    KeyCode{"End", 79, true},     KeyCode{"ArrowDown", 80, true}, KeyCode{"PageDown", 81, true},
    KeyCode{"Insert", 82, true},  KeyCode{"Delete", 83, true},
};

// One UTF-8 character and nothing more, or nothing.
std::optional<char32_t> singleCharacter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(0);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || text.size() != length) return std::nullopt;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (byte(i) & 0x3F);
  }
  return c;
}

}  // namespace

std::optional<std::string> keyTextOfBrowserKey(std::string_view key, KeyModifiers modifiers) {
  if (modifiers.ctrl || modifiers.alt || modifiers.meta) return std::nullopt;
  for (const auto& k : kKeys) {
    if (k.key != key) continue;
    if (k.extended) return std::string{'\0', static_cast<char>(k.code)};
    return std::string(1, static_cast<char>(k.code));
  }
  auto c = singleCharacter(key);
  if (!c || *c < 32) return std::nullopt;
  auto byte = device::codePage437Byte(*c);
  if (!byte) return std::nullopt;
  return std::string(1, static_cast<char>(*byte));
}

}  // namespace riverlink::web
