#include "host/web/key_map.h"

#include <array>

#include "host/window/pc_keys.h"
#include "host/window/utf8.h"

namespace riverlink::host::web {

namespace {

using host::window::PcKey;

struct KeyName {
  std::string_view key;
  PcKey pcKey;
};

// The keypad with NumLock off already arrives under the names of the keys it stands for. F5 to
// F8 mean nothing to the game, so they stay the browser's (F5 reloads, F7 caret browsing).
constexpr std::array kKeys = {
    KeyName{"Enter", PcKey::enter},
    KeyName{"Backspace", PcKey::backspace},
    KeyName{"Tab", PcKey::tab},
    KeyName{"Escape", PcKey::escape},
    KeyName{"F1", PcKey::f1},
    KeyName{"F2", PcKey::f2},
    KeyName{"F3", PcKey::f3},
    KeyName{"F4", PcKey::f4},
    KeyName{"F9", PcKey::f9},
    KeyName{"F10", PcKey::f10},
    KeyName{"Home", PcKey::home},
    KeyName{"ArrowUp", PcKey::up},
    KeyName{"PageUp", PcKey::pageUp},
    KeyName{"ArrowLeft", PcKey::left},
    KeyName{"ArrowRight", PcKey::right},
    KeyName{"End", PcKey::end},
    KeyName{"ArrowDown", PcKey::down},
    KeyName{"PageDown", PcKey::pageDown},
    KeyName{"Insert", PcKey::insert},
    KeyName{"Delete", PcKey::del},
};

}  // namespace

std::optional<std::string> keyTextOfBrowserKey(std::string_view key, KeyModifiers modifiers) {
  if (modifiers.ctrl || modifiers.alt || modifiers.meta) return std::nullopt;
  for (const auto& k : kKeys) {
    if (k.key == key) return host::window::keyTextOf(k.pcKey);
  }
  // A key name of one character is the character it types (code page 437 has no control
  // characters among them).
  auto c = host::window::singleCharacter(key);
  if (!c) return std::nullopt;
  return host::window::keyTextOfCharacter(*c);
}

}  // namespace riverlink::host::web
