/*
 * Decodes UTF-8 one character at a time, taking the sequence length from the lead byte's high
 * bits.
 */
#include "host/window/utf8.h"

#include <cstdint>

namespace riverlink::host::window {

// `at` must lie inside the text, as the lead byte is read before any length check.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(at);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return std::nullopt;
  }
  // Drops the length bits: for C3 A9 the mask 1F leaves 3, and the loop makes it E9.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    c = c << 6 | (byte(at + i) & 0x3F);
  }
  at += length;
  return c;
}

std::optional<char32_t> singleCharacter(std::string_view text) {
  std::size_t at = 0;
  if (text.empty()) return std::nullopt;
  auto c = decodeUtf8(text, at);
  // A lone malformed byte also ends at the text's size, but c is then empty.
  if (at != text.size()) return std::nullopt;
  return c;
}

}  // namespace riverlink::host::window
