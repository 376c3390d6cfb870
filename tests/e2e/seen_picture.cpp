// gtest before Xlib, whose macros (None, Bool) would otherwise clash with gtest's names.
#include <gtest/gtest.h>

#include "seen_picture.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "host/render/png_file.h"

namespace riverlink::e2e {

std::string keepSeen(const Capture& seen, const std::string& what) {
  // Without this, the percentages below would divide by zero pixels.
  if (seen.width <= 0 || seen.height <= 0) return "no picture of the window at all";
  std::vector<host::render::Pixel> pixels;
  pixels.reserve(seen.pixels.size());
  std::map<host::render::Pixel, int> counts;
  for (Rgb p : seen.pixels) {
    pixels.push_back(host::render::packPixel(static_cast<std::uint8_t>(p.r),
                                             static_cast<std::uint8_t>(p.g),
                                             static_cast<std::uint8_t>(p.b)));
    // Counted by packed value, which gives the map an ordered key.
    ++counts[pixels.back()];
  }
  std::string name;
  // Spaces, slashes and the like become '-', so the text can be part of a file name. The cast
  // matters: isalnum is undefined for a negative char.
  for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  // The process id keeps test programs that run side by side in one folder apart; the counter does
  // so for pictures within one process, even from several threads.
  static std::atomic<int> kept{0};
  auto file = std::filesystem::absolute("seen-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(++kept) + "-" + name.substr(0, 40) + ".png");
  auto written = host::render::writePng(file, pixels, seen.width, seen.height);
  // A failed write does not end the report: its message goes into the text and the colours still
  // follow.
  std::string text =
      "a " + std::to_string(seen.width) + " x " + std::to_string(seen.height) + " picture" +
      (written ? " kept as " + file.string() : " (not kept: " + written.message + ")");
  // The count comes first in the pair so that the reverse sort puts the commonest colour first;
  // equal counts go by the higher pixel value.
  std::vector<std::pair<int, host::render::Pixel>> commonest;
  for (auto [pixel, n] : counts) commonest.emplace_back(n, pixel);
  std::sort(commonest.rbegin(), commonest.rend());
  text += "; its commonest colours:";
  for (std::size_t i = 0; i < commonest.size() && i < 4; ++i) {
    char colour[48];
    // The mask leaves the low 24 bits, six hex digits. 64000 of 256000 pixels print as 25.0 %.
    std::snprintf(colour, sizeof colour, " #%06X %.1f %%", commonest[i].second & 0xFFFFFFu,
                  100.0 * commonest[i].first / static_cast<double>(seen.pixels.size()));
    text += colour;
  }
  return text;
}

}  // namespace riverlink::e2e
