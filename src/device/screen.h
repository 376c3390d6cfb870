// The emulated display: the four screen modes with their stored contents (character cells or a
// byte-per-pixel frame), palettes, the text state, text output and the drawing primitives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace riverlink::device {

class Speaker;

enum class ScreenMode {
  text80x25,         // character cells; menus, title, exit screen
  twoColour640x200,  // only passed through to get a fresh text screen
  colour640x480,     // the game screen, 16 palette entries, 80 x 30 text
  colour320x200,     // 256 palette entries, one byte per pixel
};

// A palette entry, each component 0 to 63.
struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// A character cell of the text mode. attribute: bits 0-3 foreground, 4-6 background, 7 blink.
struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

struct TextState {
  int row = 1, column = 1;  // column may stand one past the last (a wrap is pending)
  int windowTop = 1, windowBottom = 24;
  int foreground = 7, background = 0, border = 0;  // foreground 16-31 blinks (text mode)
  bool cursorShown = false;
  int cursorStart = 0, cursorStop = 0;  // scan lines of the text-mode cursor block
};

enum class Ending { lineEnd, none, nextZone };

// The colour value of the system's palette calls: blue * 65536 + green * 256 + red.
constexpr std::int32_t colourValue(Rgb6 c) {
  return c.b * 65536 + c.g * 256 + c.r;
}

class Screen {
 public:
  explicit Screen(Speaker& speaker);
  // Called after every real mode switch (the pointer hides then).
  void onModeSwitch(std::function<void()> listener) { modeSwitchListener_ = std::move(listener); }

  void setScreenMode(ScreenMode mode);
  void setTextColour(std::optional<int> foreground, std::optional<int> background = {},
                     std::optional<int> border = {});
  void setTextPosition(std::optional<int> row, std::optional<int> column = {},
                       std::optional<int> cursorFlag = {}, std::optional<int> startLine = {},
                       std::optional<int> stopLine = {});
  void setTextWindow();  // the whole screen
  void setTextWindow(int top, int bottom);
  void printText(std::string_view text, Ending ending = Ending::lineEnd);
  // Like printText, but every byte is a glyph: text from outside (the peer's message) can then
  // neither move the cursor, clear the screen nor scroll it.
  void printGlyphs(std::string_view text, Ending ending = Ending::lineEnd);
  void clearScreen();
  void beep();

  void drawLine(int x1, int y1, int x2, int y2, int colour);
  void drawBox(int x1, int y1, int x2, int y2, int colour);
  void fillBox(int x1, int y1, int x2, int y2, int colour);
  void drawCircle(int x, int y, double radius, int colour, double aspect = 1.0);
  // `record` holds the picture record's bytes as loaded; one needing more bytes is refused.
  void putPicture(int x, int y, std::span<const std::uint8_t> record);
  int readPixel(int x, int y) const;
  // Copies bytes straight into the frame buffer of the 320 x 200 mode, from its first pixel.
  void copyToFrameBuffer(std::span<const std::uint8_t> bytes);

  void setPaletteEntry(int index, std::int32_t value);
  void restorePalette();

  // What the display shows, for hosts and tests.
  ScreenMode mode() const { return mode_; }
  int width() const { return width_; }  // pixels; 0 in text mode
  int height() const { return height_; }
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  int textRows() const { return rows_; }
  int textColumns() const { return columns_; }
  std::span<const TextCell> cells() const { return cells_; }  // text mode only
  const TextCell& cell(int row, int column) const { return cells_[(row - 1) * 80 + column - 1]; }
  std::span<const Rgb6> palette() const { return std::span(palette_).first(paletteSize()); }
  const TextState& textState() const { return text_; }
  // Advances whenever a stored pixel, cell or palette entry changes (or a shown cursor moves).
  std::uint64_t version() const { return version_; }

 private:
  int paletteSize() const;
  int cellHeight() const { return mode_ == ScreenMode::colour640x480 ? 16 : 8; }
  bool isText() const { return mode_ == ScreenMode::text80x25; }
  int colourCount() const;
  void checkColour(int colour, std::string_view operation) const;

  void lineEnd();
  void fitOnRow(std::size_t length);
  void endText(Ending ending);
  void scrollWindow();
  void blankRows(int firstRow, int lastRow);
  void putGlyph(std::uint8_t byte);
  void printByte(std::uint8_t byte);
  void moveCursor(std::uint8_t control);
  std::uint8_t cellAttribute() const;
  void cursorMoved();

  void setPixel(int x, int y, int colour);
  void plotClipped(int x, int y, int colour);
  void fillRow(int y, int x1, int x2, int colour);
  void fillColumn(int x, int y1, int y2, int colour);

  Speaker& speaker_;
  ScreenMode mode_ = ScreenMode::text80x25;
  int width_ = 0, height_ = 0, rows_ = 25, columns_ = 80;
  std::vector<std::uint8_t> pixels_;
  std::vector<TextCell> cells_;
  std::array<Rgb6, 256> palette_{};
  TextState text_;
  std::uint64_t version_ = 0;
  std::function<void()> modeSwitchListener_;
};

// The 16 colours of the text mode and the default palette of the 640 x 480 mode.
extern const std::array<Rgb6, 16> kDefaultPalette16;

}  // namespace riverlink::device
