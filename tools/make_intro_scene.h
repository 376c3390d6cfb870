// The opening pictures are painted from scene files: text that lists, one per line, the shapes
// to paint in order (later ones cover earlier ones) and, for the 256-colour picture, the
// palette. A scene file reads like this:
//
//   size 320 200
//   ramp 31 47  4 6 20  60 40 24          entries 31 to 47 from one colour to the other
//   gradient 0 0 319 119  31-47           top to bottom through those entries, dithered
//   box 0 120 319 199  150                a filled rectangle
//   text centre 20 2 255 "RIVERLINK"      the screen font, scaled
//
// The commands (x and y in pixels, c a colour index; an x of "centre" centres a text):
//   size W H                            640 480 (16 colours) or 320 200 (256 colours), first
//   entry I R G B / ramp I J R G B R G B  palette entries, components 0 to 63
//   gradient X1 Y1 X2 Y2 C...           top to bottom through the colours (ranges as 31-47)
//   box X1 Y1 X2 Y2 C / ellipse CX CY RX RY C
//   waves X1 Y1 X2 Y2 C GAP LENGTH      short arched strokes in staggered rows
//   hills X1 X2 BASE HEIGHT PERIOD PHASE C / stars X1 Y1 X2 Y2 C COUNT SEED
//   text X Y SCALE C "TEXT"             the screen font
//   letters X Y CELL FACE LIGHT SHADE DROP "TEXT"  the large letters of letters.txt
//   hanzi X Y PIXELS C "字"             Chinese characters from the CJK font
//   piece FILE X Y                      a built piece picture, as the game draws it
//   token CX CY R FILL RIM MARK "字"    a round piece drawn in any three colours
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "device/screen.h"

namespace riverlink::tools {

struct Scene {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;         // palette indexes, row by row
  std::array<device::Rgb6, 256> palette{};  // set by the palette commands
  std::array<bool, 256> paletteSet{};       // which entries a palette command named
};

// Where a scene finds what it draws with.
struct SceneResources {
  std::filesystem::path letters;      // the large letters
  std::filesystem::path cjkFont;      // Chinese characters
  std::filesystem::path pieceFolder;  // the built piece pictures
};

// Paints the scene; throws std::runtime_error naming `source` and the line of the first fault.
Scene paintScene(std::istream& in, const std::string& source, const SceneResources& resources);
Scene paintSceneFile(const std::filesystem::path& file, const SceneResources& resources);

}  // namespace riverlink::tools
