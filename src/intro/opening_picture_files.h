// What the opening pictures are made of, as data only: the strip files of the first picture and
// where each goes, the second picture's files, and the palette entries it lights. The game shows
// the pictures from these tables; the build tool that paints the pictures writes them to match.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace riverlink::intro {

// The strip files of the first picture and where each is put; a later strip covers an earlier
// one where they overlap.
struct Strip {
  std::string_view file;
  int x, y;
};
inline constexpr std::array<Strip, 5> kStrips = {{
    {"a.pic", 0, 0},
    {"b.pic", 0, 100},
    {"c.pic", 0, 200},
    {"d.pic", 0, 300},
    {"e.pic", 0, 400},
}};
// Each strip is loaded into a buffer of 16384 words.
inline constexpr std::size_t kStripBufferBytes = 32768;

inline constexpr std::string_view kSecondPictureFile = "zirazo.pic";
inline constexpr std::string_view kPaletteFile = "zirazo.pal";
inline constexpr std::size_t kPaletteHeaderBytes = 7;
inline constexpr int kPaletteEntries = 256;

// The only palette entries of the second picture that ever light up, in their fade-in groups:
// the first ramp one entry per clock tick, the rest within one moment.
inline constexpr std::array<int, 7> kFirstRamp = {225, 226, 227, 228, 229, 230, 231};
inline constexpr std::array<int, 17> kSecondRamp = {31, 32, 33, 34, 35, 36, 37, 38, 39,
                                                    40, 41, 42, 43, 44, 45, 46, 47};
inline constexpr std::array<int, 16> kThirdRamp = {144, 145, 146, 147, 148, 149, 150, 151,
                                                   152, 153, 154, 155, 156, 157, 158, 159};
inline constexpr std::array<int, 10> kSingleEntries = {0, 4, 23, 26, 27, 89, 210, 250, 253, 255};

// Whether the second picture ever shows palette entry `index`.
constexpr bool isShownEntry(int index) {
  auto in = [index](const auto& group) {
    for (int entry : group) {
      if (entry == index) return true;
    }
    return false;
  };
  return in(kFirstRamp) || in(kSecondRamp) || in(kThirdRamp) || in(kSingleEntries);
}

}  // namespace riverlink::intro
