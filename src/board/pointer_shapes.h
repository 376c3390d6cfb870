// The two pointer shapes of the game screen: 16 screen-mask words, then 16 pointer-mask words,
// one row a word, the leftmost pixel in the top bit.
#pragma once

#include <array>
#include <cstdint>

namespace riverlink::board {

// A white-outlined black arrow with its tip, the hot spot, at the top-left corner.
inline constexpr std::array<std::uint16_t, 32> kArrowPointerShape = {
    0x9FFF, 0x0FFF, 0x87FF, 0xC3FF, 0xE1F9, 0xF0F0, 0xF061, 0xE021,  // screen mask
    0xC001, 0xC001, 0x8001, 0x8000, 0xC000, 0xE000, 0xF001, 0xFC03,
    0x6000, 0x9000, 0x4800, 0x2400, 0x1206, 0x0909, 0x0C92, 0x1252,  // pointer mask
    0x2922, 0x2482, 0x5242, 0x4901, 0x2401, 0x1001, 0x0C02, 0x03FC,
};
inline constexpr int kArrowHotX = 0, kArrowHotY = 0;

// A black disc 16 pixels across with an inverting rim; the hot spot is its centre.
inline constexpr std::array<std::uint16_t, 32> kRingPointerShape = {
    0xFFFF, 0xF81F, 0xE007, 0xC203, 0xC403, 0x8901, 0x8A01, 0x8201,  // screen mask
    0x81C1, 0x8051, 0x8091, 0xC023, 0xC043, 0xE007, 0xF81F, 0xFFFF,
    0x07E0, 0x1818, 0x2004, 0x4202, 0x4402, 0x8901, 0x8A01, 0x8201,  // pointer mask
    0x8081, 0x8001, 0x8001, 0x4002, 0x4002, 0x2004, 0x1818, 0x07E0,
};
inline constexpr int kRingHotX = 8, kRingHotY = 8;

}  // namespace riverlink::board
