// The desktop's keys as the PC keyboard's key texts: a typed character as its code page 437 byte,
// a key that types nothing as its control byte or as byte 0 and its scan code.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace riverlink::host::sdl {

// The key text of a pressed key that is not typed text (Enter, the arrows, F1, ...), if the PC
// has one. Keypad keys count as arrows and the like only while NumLock is off (or Shift undoes
// it); otherwise they arrive as typed digits. Keys held with Ctrl or Alt give nothing.
std::optional<std::string> keyTextOf(SDL_Keycode key, Uint16 modifiers);

// One key text per typed character; characters code page 437 cannot show are dropped.
std::vector<std::string> keyTextsOfTyped(std::string_view utf8);

}  // namespace riverlink::host::sdl
