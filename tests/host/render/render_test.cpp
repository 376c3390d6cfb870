// The frame the host shows, computed without a window: glyphs and colours of the text mode, the
// blink and the cursor, and the palette of the graphics modes.
#include <gtest/gtest.h>

#include <vector>

#include "board/pointer_shapes.h"
#include "device/font.h"
#include "host/render/render_frame.h"
#include "support/headless_pc.h"

namespace riverlink {
namespace {

using device::Ending;
using device::ScreenMode;
using host::render::Pixel;

// Draws through the screen and pointer of a headless machine, renders into a plain vector of
// pixels and compares it with values worked out here. A Rendered is one render with its own
// pixels, so the tests build a new one after each change to the screen. expectCell and withPointer
// work out the expected picture from the font and from the stored indices. text() reads the
// default palette, not the screen's, so it holds only for entries a test has left alone.
Pixel text(int index) {
  return host::render::pixelOf(device::kDefaultPalette16[index]);
}

struct Rendered {
  // Declared before frame because members are initialised in declaration order: renderFrame writes
  // into this buffer while frame is being constructed.
  std::vector<Pixel> pixels = std::vector<Pixel>(host::render::kMaxFramePixels);
  host::render::RenderedFrame frame;
  Rendered(const device::Screen& screen, bool blinkOn)
      : frame(host::render::renderFrame(screen, pixels, blinkOn)) {}
  // Rows are packed at the width of the frame, not of the largest mode: at 320 x 200, (319, 1) is
  // element 639.
  Pixel at(int x, int y) const { return pixels[y * frame.size.width + x]; }
};

// Pixel by pixel, the cell at (row, column) against its glyph in these colours.
void expectCell(const Rendered& r, int row, int column, std::uint8_t character, Pixel fg,
                Pixel bg) {
  // Row and column count from 1, as in setTextPosition, so cell (2, 3) starts at pixel (16, 16).
  // Bit 0x80 of a glyph row is its leftmost pixel.
  auto glyph = device::glyph8x16(character);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      Pixel want = (glyph[y] & (0x80 >> x)) ? fg : bg;
      // A failed ASSERT leaves this helper at the first wrong pixel, but the calling test goes on.
      ASSERT_EQ(r.at((column - 1) * 8 + x, (row - 1) * 16 + y), want)
          << "glyph row " << y << " x " << x;
    }
  }
}

TEST(RenderTest, EachModeAtItsOwnResolution) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  const std::vector<std::pair<ScreenMode, host::render::FrameSize>> modes = {
      {ScreenMode::text80x25, {640, 400}},
      {ScreenMode::twoColour640x200, {640, 200}},
      {ScreenMode::colour640x480, {640, 480}},
      {ScreenMode::colour320x200, {320, 200}}};
  for (auto [mode, size] : modes) {
    screen.setScreenMode(mode);
    EXPECT_EQ(Rendered(screen, true).frame.size, size);
    // One pixel short of the frame, 255,999 for 640 x 400, so a buffer that is nearly large enough
    // must be refused too.
    std::vector<Pixel> small(static_cast<std::size_t>(size.width) * size.height - 1);
    EXPECT_THROW(host::render::renderFrame(screen, small, true), std::length_error);
  }
}

TEST(RenderTest, TextCellsAndTheirBlink) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  screen.setScreenMode(ScreenMode::text80x25);
  screen.setTextPosition(2, 3);
  screen.setTextColour(14, 1);
  screen.printText("A", Ending::none);
  // Adding 16 to the foreground asks for blinking; the colour itself stays 10.
  screen.setTextColour(16 + 10, 4);  // blinking light green on red
  screen.printText("B", Ending::none);
  Rendered plain(screen, true);
  EXPECT_TRUE(plain.frame.blinks);
  expectCell(plain, 2, 3, 'A', text(14), text(1));
  expectCell(plain, 2, 4, 'B', text(10), text(4));
  Rendered off(screen, false);
  expectCell(off, 2, 3, 'A', text(14), text(1));
  // In the off phase a blinking character is painted in its own background, so the whole cell is
  // colour 4.
  expectCell(off, 2, 4, 'B', text(4), text(4));
}

// The cursor: scan lines 14 and 15 of the cell it stands on, in that cell's foreground.
TEST(RenderTest, TheCursorBlinksOnItsCell) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  screen.setScreenMode(ScreenMode::text80x25);
  EXPECT_FALSE(Rendered(screen, true).frame.blinks);
  screen.setTextColour(7, 0);
  screen.printText("x", Ending::none);
  // The last three arguments turn the cursor on and give its first and last scan line.
  screen.setTextPosition(5, 80, 1, 14, 15);
  screen.setTextColour(2, 0);
  screen.printText("A", Ending::none);  // a wrap is now pending: the cursor stays on column 80
  Rendered on(screen, true);
  EXPECT_TRUE(on.frame.blinks);
  for (int y = 0; y < 16; ++y) {
    Pixel want = y >= 14 ? text(2) : ((device::glyph8x16('A')[y] & 0x80) ? text(2) : text(0));
    EXPECT_EQ(on.at(79 * 8, 4 * 16 + y), want) << "scan line " << y;
  }
  expectCell(Rendered(screen, false), 5, 80, 'A', text(2), text(0));
  screen.setTextPosition(std::nullopt, std::nullopt, 1, 20, 21);  // below the cell: no cursor
  EXPECT_FALSE(Rendered(screen, true).frame.blinks);
}

TEST(RenderTest, GraphicsModesLookUpThePaletteOfNow) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  screen.setScreenMode(ScreenMode::colour640x480);
  screen.fillBox(10, 20, 10, 20, 3);
  // Set after the box is drawn: the stored index 3 must show the new colour. 32 of 63 becomes
  // 129.5 of 255, hence 130, and 1 becomes 4.
  screen.setPaletteEntry(3, device::colourValue({63, 32, 1}));
  Rendered r(screen, true);
  EXPECT_EQ(r.at(10, 20), host::render::packPixel(255, 130, 4));  // 6-bit components, rounded
  // Both corners of a box are included, so the one above is a single pixel and its neighbour keeps
  // index 0.
  EXPECT_EQ(r.at(11, 20), text(0));

  screen.setScreenMode(ScreenMode::colour320x200);
  screen.setPaletteEntry(255, device::colourValue({0, 63, 21}));
  std::vector<std::uint8_t> bytes(320 * 2, 0);
  // The last pixel of the second row; the two rows land at the top of the screen.
  bytes[320 + 319] = 255;
  screen.copyToFrameBuffer(bytes);
  Rendered wide(screen, true);
  EXPECT_EQ(wide.at(319, 1), host::render::packPixel(0, 255, 85));
  EXPECT_EQ(wide.at(0, 0), host::render::pixelOf(screen.palette()[0]));

  screen.setScreenMode(ScreenMode::twoColour640x200);
  screen.fillBox(639, 199, 639, 199, 1);
  Rendered two(screen, true);
  EXPECT_EQ(two.at(639, 199), host::render::packPixel(255, 255, 255));
  EXPECT_EQ(two.at(638, 199), host::render::packPixel(0, 0, 0));
}

// The pointer over the 640 x 480 mode, worked out pixel by pixel from the stored indices: its
// masks apply to the index, and only then is the palette looked up.
std::vector<Pixel> withPointer(const device::Screen& screen, const device::Pointer& pointer) {
  const auto& shape = pointer.shape();
  auto [px, py] = pointer.position();
  std::vector<Pixel> want;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      int index = screen.readPixel(x, y);
      // The hot spot lies on the pointer's position. With the pointer at (630, 476) and hot spot
      // (0, 0), pixel (639, 479) is column 9, row 3, so 10 columns and 4 rows show. Clipping needs
      // no code, as only screen pixels are visited.
      int column = x - px + shape.hotX, row = y - py + shape.hotY;
      if (column >= 0 && column < 16 && row >= 0 && row < 16) {
        index = shape.apply(index, column, row);
      }
      want.push_back(host::render::pixelOf(screen.palette()[index]));
    }
  }
  return want;
}

TEST(RenderTest, ThePointerIsLaidOverTheShownFrameOnly) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  auto& pointer = machine.pc.pointer;
  screen.setScreenMode(ScreenMode::colour640x480);
  // Stripes one pixel wide that repeat every 16, so an unclipped pointer row crosses all 16
  // indices.
  for (int x = 0; x < 640; ++x) screen.fillBox(x, 0, x, 479, x % 16);
  screen.setPaletteEntry(11, device::colourValue({1, 2, 3}));  // 4 inverted: not a colour's inverse
  pointer.pointerShow();
  // Taken after the palette change and with the pointer already shown: renderFrame gets no pointer
  // here, so none may appear.
  const std::vector<Pixel> stored = Rendered(screen, true).pixels;

  struct Case {
    int x, y;
    const std::array<std::uint16_t, 32>& shape;
    int hotX, hotY;
  };
  const Case cases[] = {
      {100, 50, board::kRingPointerShape, board::kRingHotX, board::kRingHotY},
      {3, 2, board::kRingPointerShape, board::kRingHotX, board::kRingHotY},  // clipped top left
      {639, 479, board::kArrowPointerShape, board::kArrowHotX, board::kArrowHotY},
      {630, 476, board::kArrowPointerShape, 0, 0},  // clipped right and bottom
  };
  for (const auto& c : cases) {
    pointer.pointerSetShape(c.hotX, c.hotY, c.shape);
    pointer.mouseMoved(c.x, c.y);
    std::vector<Pixel> shown(host::render::kMaxFramePixels);
    host::render::renderFrame(screen, shown, true, &pointer);
    // Vectors compare by size too, so this also needs kMaxFramePixels to be exactly 640 x 480.
    EXPECT_EQ(shown, withPointer(screen, pointer)) << "pointer at " << c.x << ", " << c.y;
    EXPECT_EQ(Rendered(screen, true).pixels, stored) << "the stored frame alone has no pointer";
  }
}

TEST(RenderTest, NoPointerWhereTheSystemDoesNotPoint) {
  testing::HeadlessPc machine;
  auto& screen = machine.pc.screen;
  auto& pointer = machine.pc.pointer;
  // The hidden case has to come first, since no call here hides the pointer again once a later
  // case has shown it.
  const std::pair<ScreenMode, bool> cases[] = {
      {ScreenMode::colour640x480, false},  // hidden
      {ScreenMode::text80x25, true},
      {ScreenMode::colour320x200, true},
      {ScreenMode::twoColour640x200, true},
  };
  for (auto [mode, shown] : cases) {
    screen.setScreenMode(mode);
    if (shown) pointer.pointerShow();
    pointer.mouseMoved(5, 5);
    EXPECT_FALSE(host::render::pointerDrawn(screen, pointer));
    // Both buffers start out equal, so whatever lies beyond a smaller frame cannot make them
    // differ by itself.
    std::vector<Pixel> with(host::render::kMaxFramePixels), without(host::render::kMaxFramePixels);
    host::render::renderFrame(screen, with, true, &pointer);
    host::render::renderFrame(screen, without, true);
    EXPECT_EQ(with, without) << static_cast<int>(mode);
  }
}

}  // namespace
}  // namespace riverlink
