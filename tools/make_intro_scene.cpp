/*
 * Paints a picture from a text of one command per line. Each line is split into words, and a
 * Painter turns them into palette entries or pixels of one Scene, later shapes covering earlier
 * ones. The size must come first, because it allots the pixels and decides how many colours exist.
 * Whatever is wrong with a line is thrown as a Fault, to which the reading loop adds the source
 * and line number, so no half-painted scene is returned.
 */
#include "make_intro_scene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "device/font.h"
#include "device/image_file.h"
#include "device/picture.h"
#include "make_pieces_disc.h"
#include "make_pieces_glyph.h"

namespace riverlink::tools {

namespace {

// Family and weight go to each font that cjk opens, so hanzi and token draw their characters in
// one style.
constexpr const char* kCjkFamily = "AR PL UMing TW";
constexpr double kCjkEmbolden = 0.75;

// The 4 x 4 ordered dither: the threshold of each pixel, 0 to 15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A type of its own, so that paintScene can tell a mistake in the current line from other errors
// and put the line number before it.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits a line at blanks and tabs; a carriage return counts as a blank, so files with either line
// ending read alike. A # opens a comment only where a word would begin: inside quotes or in the
// middle of a word it is an ordinary character.
std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      auto end = line.find('"', i + 1);
      if (end == std::string::npos) throw Fault("a text without its closing quote");
      out.push_back(line.substr(i, end - i + 1));  // the quotes mark it as text
      i = end + 1;
    } else {
      auto end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      out.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// The first byte tells how many more belong to the character. E5 B0 87 has two more: E5 keeps its
// low four bits, 5, and two shifts by six bring in 30 and 07, giving 5C07. A continuation byte in
// first place, or a character cut off by the end of the text, is a fault.
std::u32string decodeUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size())
      throw Fault("the text is not UTF-8");
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// One painter serves a whole scene, so letter shapes and fonts loaded for one line are at hand for
// the next. It only refers to the scene and the resources, which must outlive it.
class Painter {
 public:
  Painter(Scene& scene, const SceneResources& resources) : s_(scene), r_(resources) {}

  void run(const std::vector<std::string>& t) {
    args_ = &t;
    const std::string& op = t[0];
    if (op == "size") return size();
    // Pixels exist only after a valid size, so from here on plot has a buffer to write into and
    // colours() a width to go by.
    if (s_.pixels.empty()) throw Fault("the scene must start with its size");
    if (op == "entry") return entry();
    if (op == "ramp") return ramp();
    if (op == "gradient") return gradient();
    if (op == "box") return box();
    if (op == "ellipse") return ellipse();
    if (op == "waves") return waves();
    if (op == "hills") return hills();
    if (op == "stars") return stars();
    if (op == "text") return text();
    if (op == "letters") return letters();
    if (op == "hanzi") return hanzi();
    if (op == "piece") return piece();
    if (op == "token") return token();
    throw Fault("unknown command \"" + op + "\"");
  }

 private:
  // Argument access, counted from 1 after the command.
  void expect(std::size_t n) const {
    // The command itself is the first word, hence the one extra.
    if (args_->size() != n + 1)
      throw Fault((*args_)[0] + " takes " + std::to_string(n) + " values");
  }
  // The whole word must be used up, so "12x" is refused although stoi would read 12 from it. Words
  // out of int's range end in the same fault.
  int number(std::size_t i) const {
    const std::string& a = (*args_)[i];
    try {
      std::size_t used = 0;
      int v = std::stoi(a, &used);
      if (used == a.size()) return v;
    } catch (const std::exception&) {
    }
    throw Fault("\"" + a + "\" is not a number");
  }
  double real(std::size_t i) const {
    try {
      return std::stod((*args_)[i]);
    } catch (const std::exception&) {
      throw Fault("\"" + (*args_)[i] + "\" is not a number");
    }
  }
  int colour(std::size_t i) const {
    int c = number(i);
    if (c < 0 || c >= colours()) throw Fault("colour " + std::to_string(c) + " does not exist");
    return c;
  }
  // tokens keeps the quotes, which is how a quoted "12" is told from the bare number 12. An empty
  // pair of quotes gives an empty text.
  std::string quoted(std::size_t i) const {
    const std::string& a = (*args_)[i];
    if (a.size() < 2 || a.front() != '"') throw Fault("a text in quotes was expected");
    return a.substr(1, a.size() - 2);
  }
  // An x that may be "centre": then the thing of this width is centred on the picture.
  int x(std::size_t i, int width) const {
    return (*args_)[i] == "centre" ? (s_.width - width) / 2 : number(i);
  }
  int colours() const { return s_.width == 320 ? 256 : 16; }

  // Clips to the picture, so shapes may hang over its edges. The colour is stored as given;
  // callers check it beforehand.
  void plot(int px, int py, int c) {
    if (px >= 0 && py >= 0 && px < s_.width && py < s_.height)
      s_.pixels[static_cast<std::size_t>(py) * s_.width + px] = static_cast<std::uint8_t>(c);
  }

  void size() {
    expect(2);
    s_.width = number(1), s_.height = number(2);
    bool known = (s_.width == 640 && s_.height == 480) || (s_.width == 320 && s_.height == 200);
    if (!known) throw Fault("a picture is 640 x 480 or 320 x 200");
    // Starts the picture in colour 0. A second size line would wipe what was painted so far, but
    // not the palette.
    s_.pixels.assign(static_cast<std::size_t>(s_.width) * s_.height, 0);
  }

  device::Rgb6 rgb(std::size_t i) const {
    int r = number(i), g = number(i + 1), b = number(i + 2);
    for (int v : {r, g, b})
      if (v < 0 || v > 63) throw Fault("a colour component is 0 to 63");
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
            static_cast<std::uint8_t>(b)};
  }
  void setEntry(int index, device::Rgb6 c) {
    s_.palette[index] = c;
    s_.paletteSet[index] = true;
  }
  void entry() {
    expect(4);
    setEntry(colour(1), rgb(2));
  }
  // Both ends are included and keep their exact colours. With red going from 0 to 62 over entries
  // 144 to 147, entry 145 is a third of the way, 20.67, and is rounded to 21. A ramp of one entry
  // takes the first colour, which also avoids dividing by zero.
  void ramp() {
    expect(8);
    int first = colour(1), last = colour(2);
    device::Rgb6 a = rgb(3), b = rgb(6);
    for (int i = first; i <= last; ++i) {
      double t = last == first ? 0 : double(i - first) / (last - first);
      auto mix = [t](int p, int q) {
        return static_cast<std::uint8_t>(std::lround(p + (q - p) * t));
      };
      setEntry(i, {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)});
    }
  }

  // Colours given one by one or as ranges such as 31-47 (or 47-31, downwards).
  std::vector<int> colourList(std::size_t from) const {
    std::vector<int> out;
    for (std::size_t i = from; i < args_->size(); ++i) {
      const std::string& a = (*args_)[i];
      // The search skips the first character, so "-3" is read as a negative number, and refused by
      // colour(), instead of as a range with no start.
      auto dash = a.find('-', 1);
      if (dash == std::string::npos) {
        out.push_back(colour(i));
        continue;
      }
      int p = 0, q = 0;
      try {
        p = std::stoi(a.substr(0, dash)), q = std::stoi(a.substr(dash + 1));
      } catch (const std::exception&) {
        throw Fault("\"" + a + "\" is not a range of colours");
      }
      if (std::min(p, q) < 0 || std::max(p, q) >= colours()) throw Fault("no such colours " + a);
      // The test comes after the push, so the end colour is included in either direction, and a
      // range such as 40-40 gives a single colour.
      for (int c = p;; c += p < q ? 1 : -1) {
        out.push_back(c);
        if (c == q) break;
      }
    }
    if (out.empty()) throw Fault("colours were expected");
    return out;
  }

  // Top to bottom through the colours, each step dithered into the next.
  void gradient() {
    if (args_->size() < 6) throw Fault("gradient takes a rectangle and colours");
    int x1 = number(1), y1 = number(2), x2 = number(3), y2 = number(4);
    std::vector<int> list = colourList(5);
    for (int py = y1; py <= y2; ++py) {
      // t is the position in the colour list: its whole part picks a colour, its fraction the
      // share of the next one. With three colours over rows 10 to 41, row 20 has t = 10 / 31 * 2 =
      // 0.645. The last row lands exactly on the last colour, with no fraction left.
      double t = y2 == y1 ? 0 : double(py - y1) / (y2 - y1) * double(list.size() - 1);
      auto base = std::min(static_cast<std::size_t>(t), list.size() - 1);
      double frac = t - double(base);
      for (int px = x1; px <= x2; ++px) {
        // For a fraction of 0.645, 10.3 is compared with the thresholds plus a half, so 0 to 9
        // pass and ten pixels of each 16 take the next colour. The pattern follows picture
        // coordinates, not the rectangle, so neighbouring gradients dither in step.
        bool next = base + 1 < list.size() && frac * 16 > kBayer[py & 3][px & 3] + 0.5;
        plot(px, py, list[base + (next ? 1 : 0)]);
      }
    }
  }

  void box() {
    expect(5);
    int c = colour(5);
    // Both corners belong to the box, so equal corners paint one pixel.
    for (int py = number(2); py <= number(4); ++py)
      for (int px = number(1); px <= number(3); ++px) plot(px, py, c);
  }

  void ellipse() {
    expect(5);
    int cx = number(1), cy = number(2), rx = number(3), ry = number(4), c = colour(5);
    for (int py = cy - ry; py <= cy + ry; ++py)
      for (int px = cx - rx; px <= cx + rx; ++px) {
        // The extra half pixel makes the shape reach its full radius, 2 * rx + 1 pixels across the
        // middle row, and keeps a radius of 0 from dividing by zero.
        double dx = (px - cx) / (rx + 0.5), dy = (py - cy) / (ry + 0.5);
        if (dx * dx + dy * dy <= 1) plot(px, py, c);
      }
  }

  // Short arched strokes in staggered rows, as light on moving water.
  void waves() {
    expect(7);
    int x1 = number(1), y1 = number(2), x2 = number(3), y2 = number(4), c = colour(5);
    // A length of at least 3 keeps length - 1 above zero in the sine below, and a positive gap
    // keeps the rows moving down.
    int gap = std::max(2, number(6)), length = std::max(3, number(7));
    int row = 0;
    for (int py = y1; py <= y2; py += gap, ++row) {
      // Shifts each row against the one above: with length 9, rows 0 to 3 start 0, 3, 6 and 9
      // pixels left of x1. The part of a stroke outside x1 to x2 is dropped below.
      int offset = (row * 7 * length / 3) % (2 * length);
      for (int px = x1 - offset; px <= x2; px += 2 * length + (row % 3) * 2) {
        for (int i = 0; i < length; ++i) {
          // The sine rounds to 0 at both ends and to 1 between, so a stroke of 9 has its middle
          // seven pixels one row higher. The top row's strokes thus reach one row above y1.
          int lift = static_cast<int>(std::lround(std::sin(M_PI * i / (length - 1)) * 1.4));
          if (px + i >= x1 && px + i <= x2) plot(px + i, py - lift, c);
        }
      }
    }
  }

  // A ridge of hills from x1 to x2, its foot on `base`, filled below its outline down to base.
  void hills() {
    expect(7);
    int x1 = number(1), x2 = number(2), base = number(3);
    double height = real(4), period = real(5), phase = real(6);
    int c = colour(7);
    for (int px = x1; px <= x2; ++px) {
      // Two sine waves, each brought into 0 to 1, the second shorter so that the ridge looks less
      // regular. Their weights add up to 1, so the outline stays between base and base - height.
      // They run on px itself, not on the distance from x1, so two stretches with the same values
      // join without a step.
      double a = 0.5 + 0.5 * std::sin(2 * M_PI * px / period + phase);
      double b = 0.5 + 0.5 * std::sin(2 * M_PI * px / (period * 0.41) + phase * 1.7);
      int top = base - static_cast<int>(height * (0.65 * a + 0.35 * b));
      for (int py = top; py <= base; ++py) plot(px, py, c);
    }
  }

  void stars() {
    expect(7);
    int x1 = number(1), y1 = number(2), x2 = number(3), y2 = number(4), c = colour(5);
    int count = number(6);
    auto seed = static_cast<std::uint32_t>(number(7));
    // A small generator of its own, so the same seed gives the same sky in every build. The upper
    // 16 bits are used because the low bits of such a generator repeat after short cycles.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int i = 0; i < count; ++i) {
      int px = x1 + static_cast<int>(next() % static_cast<std::uint32_t>(x2 - x1 + 1));
      int py = y1 + static_cast<int>(next() % static_cast<std::uint32_t>(y2 - y1 + 1));
      plot(px, py, c);
      // Stars 0, 6, 12 and so on. Their rays may reach one pixel outside the rectangle.
      if (i % 6 == 0) {  // a few brighter ones with rays
        plot(px - 1, py, c), plot(px + 1, py, c), plot(px, py - 1, c), plot(px, py + 1, c);
      }
    }
  }

  // The screen font, each pixel drawn as a scale x scale block.
  void text() {
    expect(5);
    int scale = number(3), c = colour(4);
    std::string t = quoted(5);
    // Each byte of the text is one 8-pixel cell of the screen font. Two letters at scale 2 are 32
    // pixels wide and, centred on 640, start at 304.
    int left = x(1, static_cast<int>(t.size()) * 8 * scale), top = number(2);
    for (std::size_t k = 0; k < t.size(); ++k) {
      auto glyph = device::glyph8x16(static_cast<std::uint8_t>(t[k]));
      for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
          // The highest bit is the leftmost pixel. Clear bits are skipped, so the background shows
          // between the strokes.
          if (!(glyph[gy] & (0x80 >> gx))) continue;
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
              plot(left + (static_cast<int>(k) * 8 + gx) * scale + dx, top + gy * scale + dy, c);
        }
    }
  }

  // Reads the shapes file when first asked and keeps the result. Every letter returned has at
  // least one row and all its rows are equally long, which lets letters() take the first row's
  // length as the width.
  const std::map<char, std::vector<std::string>>& letterShapes() {
    if (!letters_.empty()) return letters_;
    std::ifstream in(r_.letters);
    if (!in) throw Fault(r_.letters.string() + " cannot be read");
    std::string line;
    char current = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A # is also ink in a row, so only one followed by a space marks a comment.
      if (line.empty() || line.rfind("# ", 0) == 0) continue;  // rows hold no spaces
      if (line.rfind("letter ", 0) == 0 && line.size() == 8) {
        current = line[7];
        // Enters the letter even before it has a row, so that the check after the loop finds a
        // heading with nothing under it.
        letters_[current];
      } else if (current) {
        if (!letters_[current].empty() && letters_[current][0].size() != line.size())
          throw Fault(r_.letters.string() + ": the rows of " + current + " differ in length");
        letters_[current].push_back(line);
      }
    }
    for (const auto& [ch, rows] : letters_)
      if (rows.empty()) throw Fault(r_.letters.string() + ": the letter " + ch + " has no rows");
    return letters_;
  }

  // The large letters: blocks of `cell` pixels with a lit upper-left edge, a shaded lower-right
  // edge and a shadow cast down and right.
  void letters() {
    expect(8);
    int cell = number(3), face = colour(4), light = colour(5), shade = colour(6), drop = colour(7);
    std::string t = quoted(8);
    const auto& shapes = letterShapes();
    std::vector<const std::vector<std::string>*> word;
    int columns = 0;
    for (char ch : t) {
      auto it = shapes.find(ch);
      if (it == shapes.end()) throw Fault(std::string("no large letter ") + ch);
      word.push_back(&it->second);
      columns += static_cast<int>(it->second[0].size()) + 1;
    }
    // Each letter added an empty column after it, and the last one's is taken off again: two
    // letters 5 wide make 6 + 6 - 1 = 11 columns.
    columns -= 1;
    int left = x(1, columns * cell), top = number(2);
    int bevel = std::max(1, cell / 4), castBy = std::max(2, cell / 2);
    // All shadows are laid down before any face, as otherwise the shadow of one letter would fall
    // on the face of the next.
    for (int pass = 0; pass < 2; ++pass) {
      int column0 = 0;
      for (const auto* rows : word) {
        // Cells beyond the shape count as empty, so the outer border of a letter gets its edges
        // like any inner gap.
        auto ink = [rows](int cx, int cy) {
          return cy >= 0 && cy < static_cast<int>(rows->size()) && cx >= 0 &&
                 cx < static_cast<int>((*rows)[cy].size()) && (*rows)[cy][cx] == '#';
        };
        for (int cy = 0; cy < static_cast<int>(rows->size()); ++cy) {
          for (int cx = 0; cx < static_cast<int>((*rows)[cy].size()); ++cx) {
            if (!ink(cx, cy)) continue;
            int ox = left + (column0 + cx) * cell, oy = top + cy * cell;
            for (int dy = 0; dy < cell; ++dy) {
              for (int dx = 0; dx < cell; ++dx) {
                if (pass == 0) {
                  plot(ox + dx + castBy, oy + dy + castBy, drop);
                  continue;
                }
                int c = face;
                // An edge is drawn only where the neighbouring cell is empty, so joined cells look
                // like one block. With cells of 8 the bevel is 2: rows 0 and 1 are lit, rows 6 and
                // 7 shaded. Where both apply, in a corner, the shade wins because it is set last.
                if ((dy < bevel && !ink(cx, cy - 1)) || (dx < bevel && !ink(cx - 1, cy))) c = light;
                if ((dy >= cell - bevel && !ink(cx, cy + 1)) ||
                    (dx >= cell - bevel && !ink(cx + 1, cy)))
                  c = shade;
                plot(ox + dx, oy + dy, c);
              }
            }
          }
        }
        // Must advance just as the column count above did, or centred words would sit off the
        // middle.
        column0 += static_cast<int>((*rows)[0].size()) + 1;
      }
    }
  }

  // Opens one font per pixel size, on first use, and keeps it as long as the painter; the
  // reference stays valid while other sizes are added.
  const GlyphFont& cjk(int pixels) {
    auto& font = fonts_[pixels];
    if (!font) font = std::make_unique<GlyphFont>(r_.cjkFont, kCjkFamily, pixels, kCjkEmbolden);
    return *font;
  }

  // A Chinese character centred on (cx, cy).
  void character(char32_t ch, int pixels, int cx, int cy, int c) {
    GlyphMask mask = cjk(pixels).render(ch);
    int left = cx - mask.width / 2, top = cy - mask.height / 2;
    for (int gy = 0; gy < mask.height; ++gy)
      for (int gx = 0; gx < mask.width; ++gx)
        if (mask.at(gx, gy)) plot(left + gx, top + gy, c);
  }

  // Chinese characters side by side in boxes of `pixels`, a quarter of that apart.
  void hanzi() {
    expect(5);
    int pixels = number(3), c = colour(4);
    std::u32string t = decodeUtf8(quoted(5));
    // With 40 pixels the boxes start 50 apart, and three characters are 3 * 50 - 10 = 140 wide, as
    // no gap follows the last.
    int advance = pixels + pixels / 4;
    int width = static_cast<int>(t.size()) * advance - pixels / 4;
    int left = x(1, width), top = number(2);
    for (std::size_t k = 0; k < t.size(); ++k) {
      character(t[k], pixels, left + static_cast<int>(k) * advance + pixels / 2, top + pixels / 2,
                c);
    }
  }

  // A piece picture as the game draws it; the play area around its disc is left as it was.
  void piece() {
    expect(3);
    std::string name = (*args_)[1];
    std::ifstream in(r_.pieceFolder / name, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened yields no bytes, so it ends in this fault too.
    if (bytes.size() < device::kImageHeaderSize) throw Fault(name + " is not a picture file");
    auto record = device::PictureRecord::parse(std::span(bytes).subspan(device::kImageHeaderSize));
    if (!record) throw Fault(name + " is not a picture file");
    int left = number(2), top = number(3);
    // The disc is judged by position and not by colour, so a pixel inside it is copied even if it
    // has the colour of the surround.
    for (int py = 0; py < record->height(); ++py)
      for (int px = 0; px < record->width(); ++px)
        if (insideDisc(px, py)) plot(left + px, top + py, record->colourAt(px, py));
  }

  // A round piece of the 256-colour picture: a disc, its rim, a thin inner ring and its
  // character.
  void token() {
    expect(7);
    int cx = number(1), cy = number(2), r = number(3);
    int fill = colour(4), rim = colour(5), mark = colour(6);
    std::u32string t = decodeUtf8(quoted(7));
    // Counted after decoding, since one Chinese character is several bytes long.
    if (t.size() != 1) throw Fault("a piece bears one character");
    for (int py = cy - r - 1; py <= cy + r + 1; ++py)
      for (int px = cx - r - 1; px <= cx + r + 1; ++px) {
        // Bands by distance from the centre: with r = 20, pixels beyond 20.5 are left alone, the
        // rim lies beyond 18.5, and the thin ring runs from 15.8 to 16.8. The character, int(20 *
        // 1.25) = 25 pixels in size, goes on last so that the fill does not cover it.
        double d = std::hypot(px - cx, py - cy);
        if (d > r + 0.5) continue;
        int c = fill;
        if (d > r - 1.5)
          c = rim;
        else if (d > r - 4.2 && d <= r - 3.2)
          c = mark;
        plot(px, py, c);
      }
    character(t[0], static_cast<int>(r * 1.25), cx, cy, mark);
  }

  Scene& s_;
  const SceneResources& r_;
  // The words of the line being run. They belong to paintScene's loop, so the pointer is good only
  // during run.
  const std::vector<std::string>* args_ = nullptr;
  std::map<char, std::vector<std::string>> letters_;
  std::map<int, std::unique_ptr<GlyphFont>> fonts_;
};

}  // namespace

// Lines are counted from 1, including blank ones and comments, which yield no words and never
// reach the painter; run can therefore rely on a first word. Errors other than a Fault pass
// through without a line number.
Scene paintScene(std::istream& in, const std::string& source, const SceneResources& resources) {
  Scene scene;
  Painter painter(scene, resources);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    try {
      auto t = tokens(line);
      if (!t.empty()) painter.run(t);
    } catch (const Fault& fault) {
      throw std::runtime_error(source + ":" + std::to_string(number) + ": " + fault.what());
    }
  }
  // Without a size line there are no pixels, and a text of comments alone ends here.
  if (scene.pixels.empty()) throw std::runtime_error(source + ": an empty scene");
  return scene;
}

// The path as given becomes the source named in faults, in the form path:line: message.
Scene paintSceneFile(const std::filesystem::path& file, const SceneResources& resources) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file.string() + ": cannot be read");
  return paintScene(in, file.string(), resources);
}

}  // namespace riverlink::tools
