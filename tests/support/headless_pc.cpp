/*
 * Gives tests temporary folders and reads back what a screen shows. In text mode the characters
 * come straight from the cells. In graphics mode cellBits packs a cell's pixels into a 16-byte
 * pattern, which graphicsTextAt looks up in a table built once from the font.
 */
#include "support/headless_pc.h"

#include <array>
#include <cstdlib>
#include <map>

#include <fstream>
#include <stdexcept>
#include "device/error_stop.h"
#include "device/font.h"

namespace riverlink::testing {

TempFolder::TempFolder() {
  // mkdtemp replaces the six X in place and creates the folder, so the string holds the real path
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "riverlink-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string stopText(const std::function<void()>& action) {
  try {
    action();
  } catch (const device::ErrorStop& stop) {
    return std::string(stop.text());
  }
  return "no stop";
}

std::string textAt(const device::Screen& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c)
    text += static_cast<char>(screen.cell(row, c).character);
  return text;
}

namespace {

using GlyphBits = std::array<std::uint8_t, 16>;

// Rows and columns count from 1, pixels from 0: row 2, column 3 starts at pixel (16, 16).
GlyphBits cellBits(const device::Screen& screen, int row, int column) {
  GlyphBits bits{};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      if (screen.readPixel((column - 1) * 8 + x, (row - 1) * 16 + y) > 0) {
        // The leftmost pixel is the highest bit: x = 0 sets 0x80 and x = 7 sets 0x01. The glyph
        // table relies on the same order.
        bits[y] = static_cast<std::uint8_t>(bits[y] | 0x80 >> x);
      }
  return bits;
}

// Printable characters win over control glyphs that look the same (a space over byte 0).
const std::map<GlyphBits, char>& glyphIndex() {
  static const auto index = [] {
    std::map<GlyphBits, char> map;
    auto add = [&](int byte) {
      GlyphBits bits{};
      auto g = device::glyph8x16(static_cast<std::uint8_t>(byte));
      std::copy(g.begin(), g.end(), bits.begin());
      map.emplace(bits, static_cast<char>(byte));
    };
    // emplace leaves an existing entry alone, so the order of these two loops decides which byte a
    // shared pattern reads as.
    for (int byte = 32; byte < 256; ++byte) add(byte);
    for (int byte = 0; byte < 32; ++byte) add(byte);
    return map;
  }();
  return index;
}

}  // namespace

std::string graphicsTextAt(const device::Screen& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    auto found = glyphIndex().find(cellBits(screen, row, c));
    text += found == glyphIndex().end() ? '?' : found->second;
  }
  return text;
}

// Scans from the top left, row by row, and returns the first lit pixel's colour; further colours
// in the cell go unnoticed.
int graphicsTextColour(const device::Screen& screen, int row, int column) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      if (int p = screen.readPixel((column - 1) * 8 + x, (row - 1) * 16 + y); p > 0) return p;
  return -1;
}

}  // namespace riverlink::testing
