// Builds the 28 piece pictures the game loads at start: for each side the seven kinds once with
// their Chinese character (the A and B files) and once as drawn figures (the C and D files),
// each written as an image file holding one 40 x 40 picture record.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/image_file.h"
#include "device/picture.h"
#include "make_pieces_disc.h"
#include "make_pieces_glyph.h"
#include "make_pieces_pixel_map.h"

namespace {

using namespace riverlink::tools;
namespace fs = std::filesystem;

// The family within the font collection whose traditional forms the players know, and the size
// that leaves the emboldened character clear of the inner ring.
constexpr const char* kFontFamily = "AR PL UMing TW";
constexpr int kCharacterPixels = 23;
// The light face's hairlines thickened by 3/8 pixel, so that they hold at one pixel or more.
constexpr double kCharacterEmbolden = 0.375;

struct Kind {
  const char* drawing;  // the pixel map in the assets folder
  char32_t sideOne, sideTwo;
};

// In the order of the kind numbers 1 to 7.
constexpr Kind kKinds[] = {
    {"chariot.txt", U'俥', U'車'}, {"horse.txt", U'傌', U'馬'},   {"elephant.txt", U'相', U'象'},
    {"advisor.txt", U'仕', U'士'}, {"general.txt", U'帥', U'將'}, {"cannon.txt", U'炮', U'砲'},
    {"soldier.txt", U'兵', U'卒'},
};

struct Side {
  std::uint8_t colour;
  char characterLetter, drawingLetter;
};

constexpr Side kSides[] = {{kSideOneColour, 'A', 'C'}, {kSideTwoColour, 'B', 'D'}};

PiecePicture characterPiece(const GlyphFont& font, char32_t character, std::uint8_t colour) {
  PiecePicture picture = plainDisc(colour);
  for (int y = 0; y < kPieceSize; ++y) {
    for (int x = 0; x < kPieceSize; ++x) {
      if (onInnerRing(x, y)) picture[y * kPieceSize + x] = colour;
    }
  }
  GlyphMask glyph = font.render(character);
  // The ink's own box is centred, not the font's advance box, which sits the glyph off centre.
  int left = (kPieceSize - glyph.width) / 2, top = (kPieceSize - glyph.height) / 2;
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      if (!glyph.at(x, y)) continue;
      int px = left + x, py = top + y;
      if (!insideCharacterField(px, py)) {
        throw std::runtime_error(codePointName(character) +
                                 " is too large for the piece at this size");
      }
      picture[py * kPieceSize + px] = colour;
    }
  }
  return picture;
}

void writeImageFile(const fs::path& file, const PiecePicture& picture) {
  std::vector<std::uint8_t> record =
      riverlink::device::PictureRecord::encode(kPieceSize, kPieceSize, picture);
  std::vector<std::uint8_t> bytes = riverlink::device::imageFileBytes(record);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error(file.string() + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_pieces OUTPUT_DIR CJK_FONT PIXEL_MAP_DIR\n";
    return 2;
  }
  fs::path output = argv[1], fontFile = argv[2], drawings = argv[3];
  try {
    fs::create_directories(output);
    GlyphFont font(fontFile, kFontFamily, kCharacterPixels, kCharacterEmbolden);
    for (const Side& side : kSides) {
      for (int k = 0; k < 7; ++k) {
        const Kind& kind = kKinds[k];
        std::string number = std::to_string(k + 1);
        char32_t character = side.colour == kSideOneColour ? kind.sideOne : kind.sideTwo;
        writeImageFile(output / (side.characterLetter + number + ".pic"),
                       characterPiece(font, character, side.colour));
        writeImageFile(output / (side.drawingLetter + number + ".pic"),
                       readPixelMapFile(drawings / kind.drawing, side.colour));
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "make_pieces: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
