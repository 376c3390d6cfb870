// Screen modes, palettes and the text state of the emulated display.
#include "device/screen.h"

#include <algorithm>

#include "device/error_stop.h"
#include "device/speaker.h"

namespace riverlink::device {

namespace {

// Splits a colour value into red, green and blue from the lowest byte up: 2752512 is 42 * 65536,
// so it gives blue 42 alone. The casts keep only eight bits, so callers must check the range
// themselves.
constexpr Rgb6 fromValue(std::int32_t value) {
  return {static_cast<std::uint8_t>(value % 256), static_cast<std::uint8_t>(value / 256 % 256),
          static_cast<std::uint8_t>(value / 65536)};
}

// Colour values of the 16 colours, index 0 to 15.
constexpr std::array<std::int32_t, 16> kDefaultValues16 = {
    0,       2752512, 10752,   2763264, 42,      2752554, 5418,    2763306,
    1381653, 4134165, 1392405, 4144917, 1381695, 4134207, 1392447, 4144959,
};

// The 256-colour mode starts with the 16 colours, a grey ramp and a colour cube; the system
// sets every entry it uses before showing anything, so only plausibility matters here.
std::array<Rgb6, 256> defaultPalette256() {
  std::array<Rgb6, 256> p{};
  for (int i = 0; i < 16; ++i) p[i] = fromValue(kDefaultValues16[i]);
  for (int i = 0; i < 16; ++i) {
    // Spreads 16 steps over 0 to 63: step 1 gives 4 and step 15 gives 63.
    auto v = static_cast<std::uint8_t>(i * 63 / 15);
    p[16 + i] = {v, v, v};
  }
  for (int i = 32; i < 256; ++i) {
    int n = i - 32;  // 224 entries: 8 reds x 7 greens x 4 blues
    // Red changes fastest and blue slowest. Entry 41 has n = 9, which gives red 9, green 10 and
    // blue 0. The factors keep the largest components at 63, 60 and 63, within the palette's
    // limit.
    p[i] = {static_cast<std::uint8_t>(n % 8 * 9), static_cast<std::uint8_t>(n / 8 % 7 * 10),
            static_cast<std::uint8_t>(n / 56 * 21)};
  }
  return p;
}

}  // namespace

const std::array<Rgb6, 16> kDefaultPalette16 = [] {
  std::array<Rgb6, 16> p{};
  for (int i = 0; i < 16; ++i) p[i] = fromValue(kDefaultValues16[i]);
  return p;
}();

Screen::Screen(Speaker& speaker) : speaker_(speaker), cells_(80 * 25) {
  // The display starts in text mode, and setScreenMode does nothing for the mode already set, so
  // the constructor prepares the palette and window itself.
  restorePalette();
  text_.windowBottom = 24;
}

int Screen::paletteSize() const {
  switch (mode_) {
    case ScreenMode::text80x25:
    case ScreenMode::colour640x480:
      return 16;
    case ScreenMode::twoColour640x200:
      return 2;
    case ScreenMode::colour320x200:
      return 256;
  }
  return 16;
}

int Screen::colourCount() const {
  return isText() ? 16 : paletteSize();
}

void Screen::setScreenMode(ScreenMode mode) {
  // Asking for the current mode keeps contents, palette, text state and pointer as they are.
  // Getting a cleared screen this way takes a detour through another mode.
  if (mode == mode_) return;
  mode_ = mode;
  switch (mode) {
    case ScreenMode::text80x25:
      width_ = height_ = 0, rows_ = 25, columns_ = 80;
      break;
    case ScreenMode::twoColour640x200:
      width_ = 640, height_ = 200, rows_ = 25, columns_ = 80;
      break;
    case ScreenMode::colour640x480:
      width_ = 640, height_ = 480, rows_ = 30, columns_ = 80;
      break;
    case ScreenMode::colour320x200:
      width_ = 320, height_ = 200, rows_ = 25, columns_ = 40;
      break;
  }
  // Text mode has a width and height of 0, which leaves the frame empty; the 640 x 480 mode gets
  // 307200 bytes, one for each pixel.
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  std::fill(cells_.begin(), cells_.end(), TextCell{' ', 0x07});
  // Must come after mode_ is set, since the mode decides which palette is loaded.
  restorePalette();
  text_ = TextState{};
  text_.foreground = isText() ? 7 : 15;
  // The window stops one row short of the bottom: at row 24 of 25, or 29 of 30.
  text_.windowBottom = rows_ - 1;
  ++version_;
  // Called last, so the listener finds the new mode complete.
  if (modeSwitchListener_) modeSwitchListener_();
}

void Screen::restorePalette() {
  // Entries the mode does not use stay black, so the comparison below covers the whole array and
  // nothing remains from an earlier mode.
  std::array<Rgb6, 256> fresh{};
  if (mode_ == ScreenMode::colour320x200) {
    fresh = defaultPalette256();
  } else if (mode_ == ScreenMode::twoColour640x200) {
    fresh[1] = {63, 63, 63};
  } else {
    std::copy(kDefaultPalette16.begin(), kDefaultPalette16.end(), fresh.begin());
  }
  // Restoring a palette that is already in place leaves the version alone.
  if (fresh != palette_) {
    palette_ = fresh;
    ++version_;
  }
}

void Screen::setPaletteEntry(int index, std::int32_t value) {
  constexpr std::string_view op = "setPaletteEntry";
  if (isText() || index < 0 || index >= paletteSize()) errorStop(errors::kIllegalFunctionCall, op);
  // A value of -1 leaves the entry unchanged, but only after the mode and index have passed the
  // check above.
  if (value == -1) return;
  Rgb6 c = fromValue(value);
  // Blue is tested on the undivided value's quotient because the cast in fromValue could wrap it:
  // 256 * 65536 would come out as blue 0. The sign needs its own test, as -65536 gives red and
  // green 0 and a quotient below 63. The largest value accepted is 4144959, with 63 in each
  // component.
  if (value < 0 || value / 65536 > 63 || c.g > 63 || c.r > 63) {
    errorStop(errors::kIllegalFunctionCall, op);
  }
  if (palette_[index] != c) {
    palette_[index] = c;
    ++version_;
  }
}

void Screen::setTextColour(std::optional<int> foreground, std::optional<int> background,
                           std::optional<int> border) {
  constexpr std::string_view op = "setTextColour";
  // An omitted value passes and later leaves its setting as it was.
  auto inRange = [](std::optional<int> v, int last) { return !v || (*v >= 0 && *v <= last); };
  if (isText()) {
    if (!inRange(foreground, 31) || !inRange(background, 7) || !inRange(border, 15)) {
      errorStop(errors::kIllegalFunctionCall, op);
    }
    if (background) text_.background = *background;
    if (border) text_.border = *border;
  } else if (!inRange(foreground, colourCount() - 1) || background || border) {
    errorStop(errors::kIllegalFunctionCall, op);
  }
  if (foreground) text_.foreground = *foreground;
}

void Screen::setTextPosition(std::optional<int> row, std::optional<int> column,
                             std::optional<int> cursorFlag, std::optional<int> startLine,
                             std::optional<int> stopLine) {
  constexpr std::string_view op = "setTextPosition";
  // The bottom row can be reached even when it lies outside the window: with a window of 1 to 24
  // on 25 rows, row 25 is accepted.
  bool rowOk = !row || (*row >= text_.windowTop && *row <= text_.windowBottom) || *row == rows_;
  bool columnOk = !column || (*column >= 1 && *column <= columns_);
  bool flagOk = !cursorFlag || *cursorFlag == 0 || *cursorFlag == 1;
  auto lineOk = [](std::optional<int> v) { return !v || (*v >= 0 && *v <= 31); };
  if (!rowOk || !columnOk || !flagOk || !lineOk(startLine) || !lineOk(stopLine)) {
    errorStop(errors::kIllegalFunctionCall, op);
  }
  // Stored only after every argument has been checked.
  if (row) text_.row = *row;
  if (column) text_.column = *column;
  if (cursorFlag) text_.cursorShown = *cursorFlag == 1;
  if (startLine) text_.cursorStart = *startLine;
  if (stopLine) text_.cursorStop = *stopLine;
  cursorMoved();
}

void Screen::setTextWindow() {
  // Includes the bottom row, which the window set by a mode switch leaves out.
  setTextWindow(1, rows_);
}

void Screen::setTextWindow(int top, int bottom) {
  if (top < 1 || top > bottom || bottom > rows_) {
    errorStop(errors::kIllegalFunctionCall, "setTextWindow");
  }
  text_.windowTop = top;
  text_.windowBottom = bottom;
  // The cursor goes to the window's top left corner, since its old row may lie outside the new
  // window.
  text_.row = top;
  text_.column = 1;
  cursorMoved();
}

// In graphics modes, or with a start line of 16 or more, the position still changes but the
// version does not advance.
void Screen::cursorMoved() {
  // Only a cursor that can be seen makes its moves visible.
  if (isText() && text_.cursorShown && text_.cursorStart <= 15) ++version_;
}

void Screen::beep() {
  speaker_.bell();
}

}  // namespace riverlink::device
