/*
 * Turns a row of one-byte colour indices into 32-bit pixels, writing each pixel a given number of
 * times side by side. The constructor splits the first 16 table entries into byte planes, and
 * row() then picks the widest vector path that the processor and the repeat count allow. The
 * vector paths can look up only indices below 16; a block with a larger index, and the pixels left
 * over at the end of a row, go through the scalar loop and the full table. The output is therefore
 * the same whichever path runs.
 */
#include "host/sdl/row_lookup.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RIVERLINK_ROW_LOOKUP_SSSE3 1
#endif

namespace riverlink::host::sdl {

namespace {

using Table = std::array<std::uint32_t, 256>;

// The repeat count is a template argument, so the inner loop has a fixed length the compiler can
// unroll.
template <int kRepeat>
void lookUpScalar(const std::uint8_t* source, int width, const Table& table, std::uint32_t* out) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t pixel = table[source[x]];
    for (int i = 0; i < kRepeat; ++i) *out++ = pixel;
  }
}

void lookUpAnyScalar(const std::uint8_t* source, int width, const Table& table, int repeat,
                     std::uint32_t* out) {
  switch (repeat) {
    case 1:
      return lookUpScalar<1>(source, width, table, out);
    case 2:
      return lookUpScalar<2>(source, width, table, out);
    case 3:
      return lookUpScalar<3>(source, width, table, out);
    // Other counts take a run-time fill; a count of zero or less writes nothing and leaves `out`
    // where it was.
    default:
      for (int x = 0; x < width; ++x) out = std::fill_n(out, repeat, table[source[x]]);
  }
}

#ifdef RIVERLINK_ROW_LOOKUP_SSSE3

// Four pixels a b c d written `kRepeat` times each: aabb ccdd, or aaab bbcc cddd.
template <int kRepeat>
__attribute__((target("ssse3"))) std::uint32_t* storeRepeated(__m128i pixels, std::uint32_t* out) {
  // The store is unaligned because `out` need only be aligned for a single 32-bit pixel. `out`
  // moves on by four pixels each time, so the order of the calls is the order in the row.
  auto store = [&](__m128i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), value);
    out += 4;
  };
  if constexpr (kRepeat == 1) {
    store(pixels);
  } else if constexpr (kRepeat == 2) {
    // _MM_SHUFFLE names its lanes from the last to the first, so (1, 1, 0, 0) puts pixel 0 in the
    // first two lanes and pixel 1 in the last two: aabb.
    store(_mm_shuffle_epi32(pixels, _MM_SHUFFLE(1, 1, 0, 0)));
    store(_mm_shuffle_epi32(pixels, _MM_SHUFFLE(3, 3, 2, 2)));
  } else {
    // Read from right to left, the three selections are 0001, 1122 and 2333: aaab, bbcc, cddd.
    store(_mm_shuffle_epi32(pixels, _MM_SHUFFLE(1, 0, 0, 0)));
    store(_mm_shuffle_epi32(pixels, _MM_SHUFFLE(2, 2, 1, 1)));
    store(_mm_shuffle_epi32(pixels, _MM_SHUFFLE(3, 3, 3, 2)));
  }
  return out;
}

// The first 16 table entries as four tables of one byte each; a byte shuffle looks up sixteen
// indices in each at once, and interleaving the four results gives sixteen whole pixels.
using Planes = std::uint8_t[4][16];

template <int kRepeat>
__attribute__((target("ssse3"))) void lookUpSixteen(const std::uint8_t* source, int width,
                                                    const Table& table, const Planes& planes,
                                                    std::uint32_t* out) {
  // These are aligned loads, so `planes` must start on a 16-byte boundary; each plane is 16 bytes
  // long, which keeps the others aligned too.
  const __m128i plane0 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0]));
  const __m128i plane1 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1]));
  const __m128i plane2 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2]));
  const __m128i plane3 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[3]));
  const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
    // The shuffle would not notice a large index: it uses the low four bits, or gives zero when
    // the top bit is set, so index 17 would show entry 1. The mask has one bit per byte, and
    // 0xFFFF means all sixteen high halves are zero.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(indices, high), _mm_setzero_si128())) !=
        0xFFFF) {
      lookUpScalar<kRepeat>(source + x, 16, table, out);  // an index of 16 or more
      out += 16 * kRepeat;
      continue;
    }
    const __m128i b0 = _mm_shuffle_epi8(plane0, indices), b1 = _mm_shuffle_epi8(plane1, indices);
    const __m128i b2 = _mm_shuffle_epi8(plane2, indices), b3 = _mm_shuffle_epi8(plane3, indices);
    // Planes 0 and 1 pair up into the low 16 bits of each pixel, planes 2 and 3 into the high 16
    // bits. Joining the pairs below gives whole pixels in little-endian order, the low unpacks
    // covering pixels 0-7 and the high ones 8-15.
    const __m128i low01 = _mm_unpacklo_epi8(b0, b1), high01 = _mm_unpackhi_epi8(b0, b1);
    const __m128i low23 = _mm_unpacklo_epi8(b2, b3), high23 = _mm_unpackhi_epi8(b2, b3);
    out = storeRepeated<kRepeat>(_mm_unpacklo_epi16(low01, low23), out);
    out = storeRepeated<kRepeat>(_mm_unpackhi_epi16(low01, low23), out);
    out = storeRepeated<kRepeat>(_mm_unpacklo_epi16(high01, high23), out);
    out = storeRepeated<kRepeat>(_mm_unpackhi_epi16(high01, high23), out);
  }
  // Fewer than 16 pixels remain: a width of 40 takes two blocks and leaves 8 here. Reading another
  // full block would run past the end of the row.
  lookUpScalar<kRepeat>(source + x, width - x, table, out);
}

__attribute__((target("avx2"))) inline __m256i loadPlane(const std::uint8_t* plane) {
  // Both 128-bit halves get the same 16 bytes, since the shuffle cannot reach across from one half
  // to the other.
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(plane)));
}

// The same with 32 indices at a time. The byte shuffle looks up within each 128-bit half, so
// the halves hold indices 0-15 and 16-31 and are put back in order as they are stored.
__attribute__((target("avx2"))) void lookUpThirtyTwo(const std::uint8_t* source, int width,
                                                     const Table& table, const Planes& planes,
                                                     std::uint32_t* out) {
  // No lambdas here: they would not inherit the function's instruction set.
  const __m256i plane0 = loadPlane(planes[0]), plane1 = loadPlane(planes[1]);
  const __m256i plane2 = loadPlane(planes[2]), plane3 = loadPlane(planes[3]);
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0xF0));
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
    // testz gives 1 when no index has a bit in common with the mask, that is, when all 32 are
    // below 16.
    if (!_mm256_testz_si256(indices, high)) {
      lookUpScalar<1>(source + x, 32, table, out);  // an index of 16 or more
      out += 32;
      continue;
    }
    const __m256i b0 = _mm256_shuffle_epi8(plane0, indices);
    const __m256i b1 = _mm256_shuffle_epi8(plane1, indices);
    const __m256i b2 = _mm256_shuffle_epi8(plane2, indices);
    const __m256i b3 = _mm256_shuffle_epi8(plane3, indices);
    const __m256i low01 = _mm256_unpacklo_epi8(b0, b1), high01 = _mm256_unpackhi_epi8(b0, b1);
    const __m256i low23 = _mm256_unpacklo_epi8(b2, b3), high23 = _mm256_unpackhi_epi8(b2, b3);
    const __m256i p0 = _mm256_unpacklo_epi16(low01, low23);     // pixels 0-3 and 16-19
    const __m256i p4 = _mm256_unpackhi_epi16(low01, low23);     // 4-7 and 20-23
    const __m256i p8 = _mm256_unpacklo_epi16(high01, high23);   // 8-11 and 24-27
    const __m256i p12 = _mm256_unpackhi_epi16(high01, high23);  // 12-15 and 28-31
    auto* at = reinterpret_cast<__m256i*>(out);
    // Selector 0x20 joins the low halves of its two operands and 0x31 the high halves. The four
    // stores thus write pixels 0-7, 8-15, 16-23 and 24-31.
    _mm256_storeu_si256(at, _mm256_permute2x128_si256(p0, p4, 0x20));
    _mm256_storeu_si256(at + 1, _mm256_permute2x128_si256(p8, p12, 0x20));
    _mm256_storeu_si256(at + 2, _mm256_permute2x128_si256(p0, p4, 0x31));
    _mm256_storeu_si256(at + 3, _mm256_permute2x128_si256(p8, p12, 0x31));
    out += 32;
  }
  // The rest without 128-bit code: legacy SSE right after 256-bit code stalls the processor.
  lookUpScalar<1>(source + x, width - x, table, out);
}

bool hasSsse3() {
  // The processor is asked once, on the first call, and the answer is kept for the later rows.
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif

}  // namespace

RowLookup::RowLookup(const Table& table) : table_(table) {
  for (int i = 0; i < 16; ++i) {
    // Plane b holds byte b of each entry, lowest first: an entry 0xFF123456 leaves 0x56, 0x34,
    // 0x12 and 0xFF in planes 0 to 3. The planes are filled only here, so a changed palette needs
    // a new RowLookup.
    for (int b = 0; b < 4; ++b) planes_[b][i] = static_cast<std::uint8_t>(table[i] >> (8 * b));
  }
}

// `out` must have room for width * repeat pixels. The 32-index path has no repeating store, so it
// serves only a repeat of 1; counts of 2 and 3 use the 16-index path even where AVX2 is present.
void RowLookup::row(const std::uint8_t* source, int width, int repeat, std::uint32_t* out) const {
#ifdef RIVERLINK_ROW_LOOKUP_SSSE3
  if (repeat == 1 && hasAvx2()) return lookUpThirtyTwo(source, width, table_, planes_, out);
  if (hasSsse3()) {
    switch (repeat) {
      case 1:
        return lookUpSixteen<1>(source, width, table_, planes_, out);
      case 2:
        return lookUpSixteen<2>(source, width, table_, planes_, out);
      case 3:
        return lookUpSixteen<3>(source, width, table_, planes_, out);
      // There is no vector store for other counts, so they drop through to the scalar code below,
      // as does a processor without SSSE3.
      default:
        break;
    }
  }
#endif
  lookUpAnyScalar(source, width, table_, repeat, out);
}

}  // namespace riverlink::host::sdl
