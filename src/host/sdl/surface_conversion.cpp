/*
 * Turns frames of colour indices into pixels on a window surface, rewriting just the area rows
 * whose source rows changed. A plan, remade when the frame size, area or blending changes, says
 * which source rows and columns feed each area pixel. convert compares the frame with the indices
 * it remembers from the last call, writes the rows that differ through the plan, and returns them
 * as bands for the caller to pass on.
 */
#include "host/sdl/surface_conversion.h"

#include <algorithm>
#include <cstring>

#include "host/sdl/row_lookup.h"

namespace riverlink::host::sdl {

namespace {

// More separate bands than this are sent as one: each costs the desktop a request of its own.
constexpr std::size_t kMostBands = 32;

std::size_t pixelCount(host::render::FrameSize size) {
  return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

// Two pixels mixed byte by byte, `weight` / 256 of the second: two channels at a time, each in
// a 16-bit lane that the products cannot overflow.
std::uint32_t mix(std::uint32_t first, std::uint32_t second, std::uint32_t weight) {
  // The two shares add up to 256: bytes 200 and 100 at weight 64 give (200 * 192 + 100 * 64) / 256
  // = 175.
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t evenBytes =
      (((first & 0x00FF00FFu) * keep + (second & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
  const std::uint32_t oddBytes =
      (((first >> 8) & 0x00FF00FFu) * keep + ((second >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return evenBytes | oddBytes;
}

// The centre of area pixel `at` of `areaLength` falls on this source pixel of `sourceLength`.
int nearest(int at, int sourceLength, int areaLength) {
  // Doubling both sides keeps the half pixel whole: with 200 rows on 480, row 479 gives 959 * 200
  // / 960 = 199, still inside the source.
  return static_cast<int>((2 * static_cast<long long>(at) + 1) * sourceLength / (2 * areaLength));
}

}  // namespace

void SurfaceConversion::plan(host::render::FrameSize size, const Area& area, bool blend) {
  planSize_ = size;
  planArea_ = area;
  planBlend_ = blend;
  const long long sourceRows = size.height, areaRows = area.height;
  rows_.assign(static_cast<std::size_t>(area.height), {});
  for (int y = 0; y < area.height; ++y) {
    // Area row y covers source rows y * sourceRows / areaRows up to (y + 1) * sourceRows /
    // areaRows; counted in areaRows-ths of a source row, everything stays whole.
    const long long start = y * sourceRows, end = start + sourceRows;
    const long long first = start / areaRows;
    SourceRows& rows = rows_[static_cast<std::size_t>(y)];
    // Mixing takes at most two source rows, enough only while an area row is no taller than a
    // source row; a shrunken picture takes the nearest one.
    if (!blend || areaRows < sourceRows) {
      rows.first = nearest(y, size.height, area.height);
    } else if (end <= (first + 1) * areaRows || first + 1 >= sourceRows) {
      rows.first = static_cast<int>(first);
    } else {
      // The share of the next row, rounded: with 200 rows on 480, area row 2 spans 400 to 600, 120
      // of its 200 past the seam at 480, so the weight is 154.
      const long long weight = ((end - (first + 1) * areaRows) * 256 + sourceRows / 2) / sourceRows;
      // A share that rounds up to 256 is stored as the next row alone with weight 0. A weight
      // other than 0 therefore means that row first + 1 exists, which convert relies on.
      rows.first = static_cast<int>(weight >= 256 ? first + 1 : first);
      rows.weight = weight >= 256 ? 0 : static_cast<int>(weight);
    }
  }
  // 0 stands for a width that is no whole multiple, where columns_ names the source column of each
  // pixel instead.
  repeat_ = area.width % size.width == 0 ? area.width / size.width : 0;
  columns_.clear();
  if (repeat_ == 0) {
    for (int x = 0; x < area.width; ++x) columns_.push_back(nearest(x, size.width, area.width));
  }
  mixFirst_.assign(static_cast<std::size_t>(area.width), 0);
  mixSecond_.assign(static_cast<std::size_t>(area.width), 0);
}

// Writes exactly one area width of pixels either way, so `out` needs that much room.
void SurfaceConversion::convertRow(const std::uint8_t* source, const RowLookup& lookUp,
                                   std::uint32_t* out) const {
  if (repeat_ == 0) {
    for (int column : columns_) *out++ = lookUp.table()[source[column]];
  } else {
    lookUp.row(source, planSize_.width, repeat_, out);
  }
}

void SurfaceConversion::fillBars(const SurfaceTarget& target, const Area& area) const {
  for (int y = 0; y < target.height; ++y) {
    // The pitch counts pixels here, not bytes, since it moves a 32-bit pointer.
    std::uint32_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
    if (y < area.y || y >= area.y + area.height) {
      std::fill_n(row, target.width, target.black);
    } else {
      std::fill_n(row, area.x, target.black);
      std::fill(row + area.x + area.width, row + target.width, target.black);
    }
  }
}

Converted SurfaceConversion::convert(const host::render::IndexedFrame& frame,
                                     const SurfaceTable& table, const SurfaceTarget& target) {
  Converted converted;
  converted.area = screenArea(target.width, target.height);
  const Area& area = converted.area;
  const host::render::FrameSize size = frame.size;
  // Returns with no bands and leaves the remembered frame as it was; a zero width would also
  // divide by zero in plan.
  if (!target.pixels || area.width <= 0 || area.height <= 0 || size.width <= 0 ||
      size.height <= 0 || size.height > host::render::kMaxFrameHeight) {
    return converted;
  }
  converted.whole = !valid_ || size != shownSize_ || table != shownTable_ || target != shownTarget_;
  if (planSize_ != size || planArea_ != area || planBlend_ != target.bytesAreChannels) {
    plan(size, area, target.bytesAreChannels);
  }
  // Which source rows differ from what the surface shows; those are remembered at once.
  const auto width = static_cast<std::size_t>(size.width);
  // After a change of size the old contents mean nothing, but then `whole` is set and the
  // comparison below is skipped.
  shown_.resize(pixelCount(size));
  dirty_.assign(static_cast<std::size_t>(size.height), 0);
  for (std::size_t y = 0; y < dirty_.size(); ++y) {
    const std::uint8_t* row = frame.rows[y];
    std::uint8_t* shown = &shown_[y * width];
    if (converted.whole || std::memcmp(row, shown, width) != 0) {
      dirty_[y] = 1;
      std::memcpy(shown, row, width);
    }
  }
  if (converted.whole) fillBars(target, area);

  const RowLookup lookUp(table);
  const auto rowBytes = static_cast<std::size_t>(area.width) * sizeof(std::uint32_t);
  for (int y = 0; y < area.height; ++y) {
    const SourceRows& rows = rows_[static_cast<std::size_t>(y)];
    const auto first = static_cast<std::size_t>(rows.first);
    // A mixed row must be redone when either of its two source rows changed.
    if (!dirty_[first] && !(rows.weight && dirty_[first + 1])) continue;
    std::uint32_t* out =
        target.pixels + static_cast<std::ptrdiff_t>(area.y + y) * target.pitch + area.x;
    // Equal entries depend on the same source rows, so the row above passed the same dirty test
    // and already holds these pixels.
    if (y > 0 && rows_[static_cast<std::size_t>(y) - 1] == rows) {
      std::memcpy(out, out - target.pitch, rowBytes);  // the row above was written just now
    } else if (rows.weight == 0) {
      convertRow(frame.rows[first], lookUp, out);
    } else {
      convertRow(frame.rows[first], lookUp, mixFirst_.data());
      convertRow(frame.rows[first + 1], lookUp, mixSecond_.data());
      const auto weight = static_cast<std::uint32_t>(rows.weight);
      for (std::size_t x = 0; x < mixFirst_.size(); ++x) {
        out[x] = mix(mixFirst_[x], mixSecond_[x], weight);
      }
    }
    auto& bands = converted.bands;
    // Rows come in rising order, so a row can only extend the last band or start a new one.
    if (!bands.empty() && bands.back().y + bands.back().height == area.y + y) {
      ++bands.back().height;
    } else {
      bands.push_back({area.y + y, 1});
    }
  }
  if (converted.bands.size() > kMostBands) {
    // Copied out first because the assignment replaces the list they come from. Bands from 10 and
    // from 400, the last 2 high, become one at 10 with height 392.
    const RowBand first = converted.bands.front(), last = converted.bands.back();
    converted.bands = {{first.y, last.y + last.height - first.y}};
  }

  // Recorded only once the surface has been written, so the next call compares against what it
  // really holds.
  shownSize_ = size;
  shownTable_ = table;
  shownTarget_ = target;
  valid_ = true;
  return converted;
}

}  // namespace riverlink::host::sdl
