// The PC keyboard's keys that type no character, and the key texts the keyboard delivers for them
// and for typed characters: a character as its code page 437 byte, a key as its control byte or
// as byte 0 and its scan code. Each windowed host maps its own key names onto these.
#pragma once

#include <optional>
#include <string>

namespace riverlink::host::window {

enum class PcKey {
  enter,
  backspace,
  tab,
  escape,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  home,
  up,
  pageUp,
  left,
  right,
  end,
  down,
  pageDown,
  insert,
  del,
};

std::string keyTextOf(PcKey key);

// Nothing for a character code page 437 cannot show.
std::optional<std::string> keyTextOfCharacter(char32_t c);

}  // namespace riverlink::host::window
