// UTF-8, as the desktop's typed text and the browser's key names bring it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace riverlink::host::window {

// Decodes one UTF-8 character at `at`, moving past it; a malformed sequence gives nothing and
// skips one byte, so one bad byte cannot swallow the characters after it.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at);

// One UTF-8 character and nothing more, or nothing.
std::optional<char32_t> singleCharacter(std::string_view text);

}  // namespace riverlink::host::window
