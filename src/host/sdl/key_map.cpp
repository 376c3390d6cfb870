#include "host/sdl/key_map.h"

#include <array>
#include <cstdint>

#include "device/code_page_437.h"

namespace riverlink::sdl {

namespace {

struct KeyCode {
  SDL_Keycode key;
  std::uint8_t code;
  bool extended;  // sent as byte 0 and the scan code
};

constexpr std::array kKeys = {
    KeyCode{SDLK_RETURN, 13, false},   KeyCode{SDLK_KP_ENTER, 13, false},
    KeyCode{SDLK_BACKSPACE, 8, false}, KeyCode{SDLK_TAB, 9, false},
    KeyCode{SDLK_ESCAPE, 27, false},   KeyCode{SDLK_F1, 59, true},
    KeyCode{SDLK_F2, 60, true},        KeyCode{SDLK_F3, 61, true},
    KeyCode{SDLK_F4, 62, true},        KeyCode{SDLK_F5, 63, true},
    KeyCode{SDLK_F6, 64, true},        KeyCode{SDLK_F7, 65, true},
    KeyCode{SDLK_F8, 66, true},        KeyCode{SDLK_F9, 67, true},
    KeyCode{SDLK_F10, 68, true},       KeyCode{SDLK_HOME, 71, true},
    KeyCode{SDLK_UP, 72, true},        KeyCode{SDLK_PAGEUP, 73, true},
    KeyCode{SDLK_LEFT, 75, true},      KeyCode{SDLK_RIGHT, 77, true},
    KeyCode{SDLK_END, 79, true},       KeyCode{SDLK_DOWN, 80, true},
    KeyCode{SDLK_PAGEDOWN, 81, true},  KeyCode{SDLK_INSERT, 82, true},
    KeyCode{SDLK_DELETE, 83, true},
};

// The keypad's second meaning, the one it has with NumLock off.
constexpr std::array kKeypadKeys = {
    KeyCode{SDLK_KP_7, 71, true},      KeyCode{SDLK_KP_8, 72, true}, KeyCode{SDLK_KP_9, 73, true},
    KeyCode{SDLK_KP_4, 75, true},      KeyCode{SDLK_KP_6, 77, true}, KeyCode{SDLK_KP_1, 79, true},
    KeyCode{SDLK_KP_2, 80, true},      KeyCode{SDLK_KP_3, 81, true}, KeyCode{SDLK_KP_0, 82, true},
    KeyCode{SDLK_KP_PERIOD, 83, true},
};

std::string textOf(const KeyCode& k) {
  if (k.extended) return std::string{'\0', static_cast<char>(k.code)};
  return std::string(1, static_cast<char>(k.code));
}

template <std::size_t N>
std::optional<std::string> find(const std::array<KeyCode, N>& table, SDL_Keycode key) {
  for (const auto& k : table) {
    if (k.key == key) return textOf(k);
  }
  return std::nullopt;
}

// Decodes one UTF-8 character at `at`, moving past it; a malformed sequence gives nothing and
// skips one byte, so one bad byte cannot swallow the characters after it.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(at);
  int length = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return std::nullopt;
  }
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    c = c << 6 | (byte(at + i) & 0x3F);
  }
  at += length;
  return c;
}

}  // namespace

// With Ctrl or Alt held these keys have codes of their own on the PC that the system never
// asks for; sending the plain key instead would do what the user did not ask. Shift turns the
// keypad the other way, as the desktop does when it types the keypad's digits.
std::optional<std::string> keyTextOf(SDL_Keycode key, Uint16 modifiers) {
  if (modifiers & (KMOD_CTRL | KMOD_ALT)) return std::nullopt;
  if (auto text = find(kKeys, key)) return text;
  bool numLock = (modifiers & KMOD_NUM) != 0, shift = (modifiers & KMOD_SHIFT) != 0;
  if (numLock == shift) return find(kKeypadKeys, key);
  return std::nullopt;
}

std::vector<std::string> keyTextsOfTyped(std::string_view utf8) {
  std::vector<std::string> keys;
  for (std::size_t at = 0; at < utf8.size();) {
    auto c = decodeUtf8(utf8, at);
    if (!c) continue;
    if (auto byte = device::codePage437Byte(*c)) keys.emplace_back(1, static_cast<char>(*byte));
  }
  return keys;
}

}  // namespace riverlink::sdl
