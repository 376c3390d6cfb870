// The key texts the desktop's keys give the PC keyboard.
#include "host/sdl/key_map.h"

#include <gtest/gtest.h>

namespace riverlink {
namespace {

// Runs tables through the two ways a key becomes text: keyTextOf turns a key code and its
// modifiers into one text or nothing, and keyTextsOfTyped turns typed UTF-8 into a one-byte text
// per character. The letter a gives nothing in the first and comes through the second. extended()
// builds the two-byte form, a zero byte and a scan code; its braces list the characters, so the
// zero does not end the string.
std::string extended(int scanCode) {
  return {'\0', static_cast<char>(scanCode)};
}

TEST(KeyMapTest, KeysThatTypeNothing) {
  struct Case {
    SDL_Keycode key;
    Uint16 modifiers;
    std::optional<std::string> text;
  };
  // On the number pad, NumLock and Shift cancel out: KP_8 with neither is Up, 72, and KP_7 with
  // both is Home, 71. Ctrl or Alt leaves even Return without a text.
  const Case cases[] = {
      {SDLK_RETURN, KMOD_NONE, "\r"},
      {SDLK_KP_ENTER, KMOD_NUM, "\r"},
      {SDLK_BACKSPACE, KMOD_NONE, "\b"},
      {SDLK_TAB, KMOD_NONE, "\t"},
      {SDLK_ESCAPE, KMOD_NONE, "\x1b"},
      {SDLK_F1, KMOD_NONE, extended(59)},
      {SDLK_F10, KMOD_NONE, extended(68)},
      {SDLK_HOME, KMOD_NONE, extended(71)},
      {SDLK_UP, KMOD_NUM, extended(72)},
      {SDLK_PAGEUP, KMOD_NONE, extended(73)},
      {SDLK_LEFT, KMOD_NONE, extended(75)},
      {SDLK_RIGHT, KMOD_NONE, extended(77)},
      {SDLK_END, KMOD_NONE, extended(79)},
      {SDLK_DOWN, KMOD_NONE, extended(80)},
      {SDLK_PAGEDOWN, KMOD_NONE, extended(81)},
      {SDLK_INSERT, KMOD_NONE, extended(82)},
      {SDLK_DELETE, KMOD_NONE, extended(83)},
      {SDLK_KP_8, KMOD_NONE, extended(72)},
      {SDLK_KP_3, KMOD_NONE, extended(81)},
      {SDLK_KP_PERIOD, KMOD_NONE, extended(83)},
      {SDLK_KP_8, KMOD_NUM, std::nullopt},  // typed as the digit instead
      {SDLK_KP_5, KMOD_NONE, std::nullopt},
      {SDLK_a, KMOD_NONE, std::nullopt},
      {SDLK_F11, KMOD_NONE, std::nullopt},
      {SDLK_KP_ENTER, KMOD_NONE, "\r"},
      {SDLK_KP_7, KMOD_NUM | KMOD_LSHIFT, extended(71)},  // Shift undoes NumLock
      {SDLK_KP_7, KMOD_RSHIFT, std::nullopt},
      {SDLK_LEFT, KMOD_LSHIFT, extended(75)},
      {SDLK_UP, KMOD_LCTRL, std::nullopt},
      {SDLK_F1, KMOD_RALT, std::nullopt},
      {SDLK_RETURN, KMOD_RCTRL, std::nullopt},
      {SDLK_KP_4, KMOD_LALT, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::sdl::keyTextOf(c.key, c.modifiers), c.text)
        << SDL_GetKeyName(c.key) << " " << c.modifiers;
  }
}

TEST(KeyMapTest, TypedCharactersBecomeCodePage437Bytes) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(host::sdl::keyTextsOfTyped("a Z"), (Texts{"a", " ", "Z"}));
  EXPECT_EQ(host::sdl::keyTextsOfTyped("é½€日ß"),
            (Texts{"\x82", "\xAB", "\xE1"}));  // € and 日 have none
  // The literal is split because b is a hex digit and would join the escape. 0xC3 opens a two-byte
  // character that b cannot continue, so b must survive.
  EXPECT_EQ(host::sdl::keyTextsOfTyped("a\xFF\xC3"
                                       "b"),
            (Texts{"a", "b"}));  // broken UTF-8 is skipped
}

}  // namespace
}  // namespace riverlink
