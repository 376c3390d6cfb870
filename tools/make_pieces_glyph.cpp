/*
 * Turns one character of a font into a cropped ink mask by way of FreeType. The constructor starts
 * the library, finds the face by its family name and sets the size; render then loads, thickens
 * and rasterises a glyph and keeps the pixels with enough coverage. Each render overwrites the
 * face's one glyph slot, so the ink is copied into the mask before returning.
 */
#include "make_pieces_glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace riverlink::tools {

struct GlyphFont::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

namespace {

// Antialiased coverage at or above this counts as ink. Lower than half, so that thin horizontals
// falling between two pixel rows still leave one row inked rather than none.
constexpr int kInkThreshold = 72;

std::runtime_error failure(const std::filesystem::path& file, const std::string& what) {
  return std::runtime_error(file.string() + ": " + what);
}

}  // namespace

std::string codePointName(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

// FreeType measures outlines in 1/64 pixel, so an embolden of 0.375 is stored as 24.
GlyphFont::GlyphFont(const std::filesystem::path& file, const std::string& family, int pixelSize,
                     double embolden)
    : handles_(new Handles), embolden_(static_cast<long>(embolden * 64)) {
  // A constructor that throws never gets its destructor run, so the catch block has to release
  // whatever was already opened.
  try {
    if (FT_Init_FreeType(&handles_->library)) throw failure(file, "FreeType would not start");
    FT_Face probe = nullptr;
    // Face index -1 only asks how many faces the file holds; the probe is closed again before the
    // search.
    if (FT_New_Face(handles_->library, file.c_str(), -1, &probe)) {
      throw failure(file, "not a font file FreeType can read");
    }
    FT_Long faces = probe->num_faces;
    FT_Done_Face(probe);
    for (FT_Long index = 0; index < faces && !handles_->face; ++index) {
      FT_Face face = nullptr;
      // A face that will not open is passed over. The first exact name match is kept and ends the
      // loop.
      if (FT_New_Face(handles_->library, file.c_str(), index, &face)) continue;
      if (face->family_name && family == face->family_name) {
        handles_->face = face;
      } else {
        FT_Done_Face(face);
      }
    }
    if (!handles_->face) throw failure(file, "has no face called \"" + family + "\"");
    if (FT_Set_Pixel_Sizes(handles_->face, 0, static_cast<FT_UInt>(pixelSize))) {
      throw failure(file, "cannot be drawn at " + std::to_string(pixelSize) + " pixels");
    }
  } catch (...) {
    if (handles_->face) FT_Done_Face(handles_->face);
    if (handles_->library) FT_Done_FreeType(handles_->library);
    delete handles_;
    throw;
  }
}

GlyphFont::~GlyphFont() {
  // The face goes first, because closing the library also frees the faces still open in it.
  FT_Done_Face(handles_->face);
  FT_Done_FreeType(handles_->library);
  delete handles_;
}

GlyphMask GlyphFont::render(char32_t character) const {
  FT_Face face = handles_->face;
  FT_UInt index = FT_Get_Char_Index(face, character);
  if (index == 0) {
    throw std::runtime_error("the font has no glyph for " + codePointName(character));
  }
  // Embedded bitmaps are skipped: they exist only for small sizes and would not match the
  // outlines drawn at the others.
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) ||
      FT_Outline_EmboldenXY(&face->glyph->outline, embolden_, embolden_) ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
    throw std::runtime_error("FreeType could not draw " + codePointName(character));
  }
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  int width = static_cast<int>(bitmap.width), height = static_cast<int>(bitmap.rows);
  // The edges start inside out, so the first inked pixel sets all four; right stays -1 when
  // nothing is inked, which yields an empty 0 by 0 mask.
  int left = width, right = -1, top = height, bottom = -1;
  auto inked = [&](int x, int y) { return bitmap.buffer[y * bitmap.pitch + x] >= kInkThreshold; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!inked(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  GlyphMask mask;
  if (right < 0) return mask;
  // Both edges are inclusive: ink in columns 3 to 22 makes a width of 20.
  mask.width = right - left + 1;
  mask.height = bottom - top + 1;
  mask.ink.resize(static_cast<std::size_t>(mask.width) * mask.height);
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      mask.ink[static_cast<std::size_t>(y) * mask.width + x] = inked(left + x, top + y);
    }
  }
  return mask;
}

}  // namespace riverlink::tools
