#include "host/sdl/key_map.h"

#include <array>

#include "host/window/pc_keys.h"
#include "host/window/utf8.h"

namespace riverlink::host::sdl {

namespace {

using host::window::PcKey;

struct KeyName {
  SDL_Keycode key;
  PcKey pcKey;
};

constexpr std::array kKeys = {
    KeyName{SDLK_RETURN, PcKey::enter},
    KeyName{SDLK_KP_ENTER, PcKey::enter},
    KeyName{SDLK_BACKSPACE, PcKey::backspace},
    KeyName{SDLK_TAB, PcKey::tab},
    KeyName{SDLK_ESCAPE, PcKey::escape},
    KeyName{SDLK_F1, PcKey::f1},
    KeyName{SDLK_F2, PcKey::f2},
    KeyName{SDLK_F3, PcKey::f3},
    KeyName{SDLK_F4, PcKey::f4},
    KeyName{SDLK_F5, PcKey::f5},
    KeyName{SDLK_F6, PcKey::f6},
    KeyName{SDLK_F7, PcKey::f7},
    KeyName{SDLK_F8, PcKey::f8},
    KeyName{SDLK_F9, PcKey::f9},
    KeyName{SDLK_F10, PcKey::f10},
    KeyName{SDLK_HOME, PcKey::home},
    KeyName{SDLK_UP, PcKey::up},
    KeyName{SDLK_PAGEUP, PcKey::pageUp},
    KeyName{SDLK_LEFT, PcKey::left},
    KeyName{SDLK_RIGHT, PcKey::right},
    KeyName{SDLK_END, PcKey::end},
    KeyName{SDLK_DOWN, PcKey::down},
    KeyName{SDLK_PAGEDOWN, PcKey::pageDown},
    KeyName{SDLK_INSERT, PcKey::insert},
    KeyName{SDLK_DELETE, PcKey::del},
};

// The keypad's second meaning, the one it has with NumLock off.
constexpr std::array kKeypadKeys = {
    KeyName{SDLK_KP_7, PcKey::home},   KeyName{SDLK_KP_8, PcKey::up},
    KeyName{SDLK_KP_9, PcKey::pageUp}, KeyName{SDLK_KP_4, PcKey::left},
    KeyName{SDLK_KP_6, PcKey::right},  KeyName{SDLK_KP_1, PcKey::end},
    KeyName{SDLK_KP_2, PcKey::down},   KeyName{SDLK_KP_3, PcKey::pageDown},
    KeyName{SDLK_KP_0, PcKey::insert}, KeyName{SDLK_KP_PERIOD, PcKey::del},
};

template <std::size_t N>
std::optional<std::string> find(const std::array<KeyName, N>& table, SDL_Keycode key) {
  for (const auto& k : table) {
    if (k.key == key) return host::window::keyTextOf(k.pcKey);
  }
  return std::nullopt;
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
    auto c = host::window::decodeUtf8(utf8, at);
    if (!c) continue;
    if (auto keyText = host::window::keyTextOfCharacter(*c)) keys.push_back(*keyText);
  }
  return keys;
}

}  // namespace riverlink::host::sdl
