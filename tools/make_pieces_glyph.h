// Draws one character of a CJK font as a two-level mask through FreeType, for the character set
// of pieces.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace riverlink::tools {

struct GlyphMask {
  int width = 0, height = 0;
  std::vector<bool> ink;  // row after row
  bool at(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x]; }
};

// "U+5E25" and the like, for messages.
std::string codePointName(char32_t character);

class GlyphFont {
 public:
  // Opens the face called `family` in the font file (a collection holds several), to draw at
  // `pixelSize` with every stroke widened by `embolden` pixels; throws std::runtime_error naming
  // the file when it or the face cannot be had.
  GlyphFont(const std::filesystem::path& file, const std::string& family, int pixelSize,
            double embolden);
  ~GlyphFont();
  GlyphFont(const GlyphFont&) = delete;
  GlyphFont& operator=(const GlyphFont&) = delete;

  // The character's ink cropped to its bounding box; throws when the face lacks it.
  GlyphMask render(char32_t character) const;

 private:
  struct Handles;
  Handles* handles_;
  long embolden_;  // in 1/64 pixel
};

}  // namespace riverlink::tools
