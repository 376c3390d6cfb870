// Puts a frame of colour indices into a 32-bit window surface: each index is looked up in a
// table of the surface's own pixel values, the scale is applied while converting (a source
// row is converted once into its first window row and copied into the others), and only the
// rows that changed since the last frame are written again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "host/render/render_frame.h"
#include "host/sdl/row_lookup.h"
#include "host/sdl/screen_area.h"

namespace riverlink::host::sdl {

// Colour index to the surface's pixel value.
using SurfaceTable = std::array<std::uint32_t, 256>;

struct SurfaceTarget {
  std::uint32_t* pixels = nullptr;
  int pitch = 0;  // pixels from one row to the next
  int width = 0, height = 0;
  std::uint32_t black = 0;  // the bars around the 4:3 area
  // Each colour channel is one whole byte, so two pixels can be mixed byte by byte: the seams
  // of a frame that does not fill its area by a whole number are then blended, not dropped.
  bool bytesAreChannels = true;
  friend bool operator==(const SurfaceTarget&, const SurfaceTarget&) = default;
};

// Rows of the surface that were written, full width of the area.
struct RowBand {
  int y = 0, height = 0;
  friend bool operator==(const RowBand&, const RowBand&) = default;
};

struct Converted {
  bool whole = false;          // the whole surface was written, bars included
  std::vector<RowBand> bands;  // otherwise only these rows of the area
  Area area;
};

class SurfaceConversion {
 public:
  // The surface lost what it showed (a new surface, an exposed window): all is written again.
  void invalidate() { valid_ = false; }

  Converted convert(const host::render::IndexedFrame& frame, const SurfaceTable& table,
                    const SurfaceTarget& target);

 private:
  // Where a row of the area takes its pixels from: source row `first`, mixed with the row
  // after it by `weight` / 256 where a source row's edge falls inside the area row.
  struct SourceRows {
    int first = 0, weight = 0;
    friend bool operator==(const SourceRows&, const SourceRows&) = default;
  };

  void plan(host::render::FrameSize size, const Area& area, bool blend);
  void convertRow(const std::uint8_t* source, const RowLookup& lookUp, std::uint32_t* out) const;
  void fillBars(const SurfaceTarget& target, const Area& area) const;

  bool valid_ = false;
  std::vector<std::uint8_t> shown_;  // the indices the surface shows
  host::render::FrameSize shownSize_;
  SurfaceTable shownTable_{};
  SurfaceTarget shownTarget_;

  host::render::FrameSize planSize_;
  Area planArea_;
  bool planBlend_ = false;
  std::vector<SourceRows> rows_;  // one per row of the area
  int repeat_ = 0;                // area columns per source column, or 0 when not a whole number
  std::vector<int> columns_;      // the source column of each area column, when not
  std::vector<std::uint32_t> mixFirst_, mixSecond_;
  std::vector<char> dirty_;
};

}  // namespace riverlink::host::sdl
