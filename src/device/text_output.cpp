// Text output of the emulated display: printText with its fit check and control bytes, line
// ends that scroll only the text window, and clearScreen.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "device/font.h"
#include "device/screen.h"

namespace riverlink::device {

std::uint8_t Screen::cellAttribute() const {
  int blink = text_.foreground >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | (text_.background & 7) << 4 | (text_.foreground & 15));
}

void Screen::printText(std::string_view text, Ending ending) {
  fitOnRow(text.size());
  for (char c : text) printByte(static_cast<std::uint8_t>(c));
  endText(ending);
}

void Screen::printGlyphs(std::string_view text, Ending ending) {
  fitOnRow(text.size());
  for (char c : text) putGlyph(static_cast<std::uint8_t>(c));
  endText(ending);
}

// A text too long for the rest of the row starts on the next one.
void Screen::fitOnRow(std::size_t length) {
  int left = columns_ - text_.column + 1;
  if (static_cast<int>(length) > left && text_.column != 1) lineEnd();
}

void Screen::endText(Ending ending) {
  if (ending == Ending::lineEnd) {
    lineEnd();
  } else if (ending == Ending::nextZone) {
    int spaces = 14 - (text_.column - 1) % 14;
    if (columns_ - text_.column + 1 < spaces + 14) {
      lineEnd();
    } else {
      for (int i = 0; i < spaces; ++i) putGlyph(' ');
    }
  }
}

void Screen::printByte(std::uint8_t byte) {
  switch (byte) {
    case 7:
      beep();
      return;
    case 9:
      do putGlyph(' ');
      while ((text_.column - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      lineEnd();
      return;
    case 11:
      text_.row = text_.windowTop;
      text_.column = 1;
      cursorMoved();
      return;
    case 12:
      clearScreen();
      return;
    case 28:
    case 29:
    case 30:
    case 31:
      moveCursor(byte);
      return;
    default:
      putGlyph(byte);
      return;
  }
}

// The cursor keys of the text stream (28 right, 29 left, 30 up, 31 down) stay in the window.
void Screen::moveCursor(std::uint8_t control) {
  int column = std::min(text_.column, columns_);
  int row = text_.row;
  bool topRow = row <= text_.windowTop, bottomRow = row >= text_.windowBottom;
  switch (control) {
    case 28:
      if (column < columns_)
        ++column;
      else if (!bottomRow)
        ++row, column = 1;
      break;
    case 29:
      if (column > 1)
        --column;
      else if (!topRow)
        --row, column = columns_;
      break;
    case 30:
      if (!topRow) --row;
      break;
    default:
      if (!bottomRow) ++row;
      break;
  }
  text_.row = row;
  text_.column = column;
  cursorMoved();
}

namespace {

// For each row of glyph bits, 0xFF in the bytes of the lit pixels, leftmost pixel first in
// memory.
constexpr std::array<std::uint64_t, 256> kSpreadBits = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (unsigned x = 0; x < 8; ++x) {
      if (bits & (0x80u >> x)) table[bits] |= std::uint64_t{0xFF} << (8 * x);
    }
  }
  return table;
}();
static_assert(std::endian::native == std::endian::little, "the table's byte order");

}  // namespace

void Screen::putGlyph(std::uint8_t byte) {
  if (text_.column > columns_) lineEnd();
  int row = text_.row, column = text_.column;
  if (isText()) {
    TextCell fresh{byte, cellAttribute()};
    TextCell& cell = cells_[(row - 1) * 80 + column - 1];
    if (cell != fresh) {
      cell = fresh;
      ++version_;
    }
  } else {
    int h = cellHeight();
    // Each glyph row becomes its eight pixels at once: the row's bits spread to whole bytes,
    // then given the colour.
    const std::uint64_t colour =
        0x0101010101010101ull * static_cast<std::uint8_t>(text_.foreground);
    auto glyph = glyph8x16(byte);
    bool changed = false;
    for (int y = 0; y < h; ++y) {
      std::uint8_t bits = h == 16 ? glyph[y] : glyph8x8Row(byte, y);
      std::uint8_t* p =
          &pixels_[static_cast<std::size_t>((row - 1) * h + y) * width_ + (column - 1) * 8];
      std::uint64_t fresh = kSpreadBits[bits] & colour, old = 0;
      std::memcpy(&old, p, 8);
      changed |= old != fresh;
      std::memcpy(p, &fresh, 8);
    }
    if (changed) ++version_;
  }
  text_.column = column + 1;
  cursorMoved();
}

// A line end on the window's bottom row, or on the screen's last row below the window,
// scrolls the window instead of moving down.
void Screen::lineEnd() {
  if (text_.row == text_.windowBottom || text_.row == rows_) {
    scrollWindow();
    text_.row = text_.windowBottom;
  } else {
    ++text_.row;
  }
  text_.column = 1;
  cursorMoved();
}

void Screen::scrollWindow() {
  int top = text_.windowTop, bottom = text_.windowBottom;
  bool changed = false;
  if (isText()) {
    auto first = cells_.begin() + (top - 1) * 80;
    auto last = cells_.begin() + bottom * 80;
    changed = !std::equal(first + 80, last, first);
    std::copy(first + 80, last, first);
  } else if (bottom > top) {
    std::size_t rowBytes = static_cast<std::size_t>(cellHeight()) * width_;
    std::uint8_t* first = pixels_.data() + (top - 1) * rowBytes;
    std::size_t moved = (bottom - top) * rowBytes;
    changed = std::memcmp(first, first + rowBytes, moved) != 0;
    std::memmove(first, first + rowBytes, moved);
  }
  if (changed) ++version_;
  blankRows(bottom, bottom);
}

void Screen::blankRows(int firstRow, int lastRow) {
  bool changed = false;
  if (isText()) {
    TextCell blank{' ', cellAttribute()};
    for (int i = (firstRow - 1) * 80; i < lastRow * 80; ++i) {
      changed |= cells_[i] != blank;
      cells_[i] = blank;
    }
  } else {
    std::size_t rowBytes = static_cast<std::size_t>(cellHeight()) * width_;
    auto first = pixels_.begin() + (firstRow - 1) * rowBytes;
    auto last = pixels_.begin() + lastRow * rowBytes;
    changed = std::any_of(first, last, [](std::uint8_t p) { return p != 0; });
    std::fill(first, last, 0);
  }
  if (changed) ++version_;
}

void Screen::clearScreen() {
  if (isText()) {
    blankRows(text_.windowTop, text_.windowBottom);
  } else {
    blankRows(1, rows_);
  }
  text_.row = text_.windowTop;
  text_.column = 1;
  cursorMoved();
}

}  // namespace riverlink::device
