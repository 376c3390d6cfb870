// The browser's key names (KeyboardEvent.key) as the key texts the PC keyboard delivers: the
// same texts the desktop host gives for the same keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace riverlink::host::web {

struct KeyModifiers {
  bool ctrl = false, alt = false, meta = false;
};

// Nothing for a key the PC would not deliver, or one held with Ctrl, Alt or the system key
// (those belong to the browser). `key` is UTF-8.
std::optional<std::string> keyTextOfBrowserKey(std::string_view key, KeyModifiers modifiers);

}  // namespace riverlink::host::web
