// SSE2 pass: tiles of output lines x pixels, blended in 16-bit lanes and
// transposed in registers before the store.
#include "frame/intrin.h"

#include <cstdint>
#include <cstring>

#include "scale/new_scale_kernels.h"

namespace zc {
namespace {

// Widening to 16 bits leaves room for the weighted sum before the shift divides by 64. With a =
// 200, b = 100, wa = 48 and wb = 16 the lane holds 9600 + 1600 = 11200, and 11200 >> 6 = 175.
inline __m128i Blend(__m128i a, __m128i b, __m128i wa, __m128i wb) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, z), wa),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(b, z), wb));
  const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, z), wa),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(b, z), wb));
  // Sums are at most 255 * 64, so the logical shift and the pack are exact.
  return _mm_packus_epi16(_mm_srli_epi16(lo, 6), _mm_srli_epi16(hi, 6));
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// One output line's two source lines, with each weight repeated in all eight 16-bit lanes. The
// pointers are borrowed from the caller's line buffer.
struct Taps {
  const uint8_t* a;
  const uint8_t* b;
  __m128i wa;
  __m128i wb;
};

// The second source line is the one right after pos[o], so line pos[o] + 1 must be readable too.
// Weights lie in pairs: o = 3 takes weights[6] and weights[7].
inline Taps TapsFor(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                    const uint16_t* weights, uint32_t o) {
  Taps t;
  t.a = lines + static_cast<size_t>(pos[o]) * lineBytes;
  t.b = t.a + lineBytes;
  t.wa = _mm_set1_epi16(static_cast<int16_t>(weights[2 * o]));
  t.wb = _mm_set1_epi16(static_cast<int16_t>(weights[2 * o + 1]));
  return t;
}

// 4 lines x 4 pixels of 4 bytes: a 4 x 4 transpose of 32-bit words.
__attribute__((always_inline)) inline void Tile4x4(const Taps* t, size_t s, uint8_t* row, size_t outStride) {
  // s is a byte offset into the source lines, and each load covers four whole pixels. After these
  // four blends a register holds one line, while the output wants one pixel of all four lines side
  // by side.
  const __m128i r0 = Blend(Load(t[0].a + s), Load(t[0].b + s), t[0].wa, t[0].wb);
  const __m128i r1 = Blend(Load(t[1].a + s), Load(t[1].b + s), t[1].wa, t[1].wb);
  const __m128i r2 = Blend(Load(t[2].a + s), Load(t[2].b + s), t[2].wa, t[2].wb);
  const __m128i r3 = Blend(Load(t[3].a + s), Load(t[3].b + s), t[3].wa, t[3].wb);
  const __m128i u0 = _mm_unpacklo_epi32(r0, r1);  // px0: l0 l1, px1: l0 l1
  const __m128i u1 = _mm_unpacklo_epi32(r2, r3);
  const __m128i u2 = _mm_unpackhi_epi32(r0, r1);  // px2, px3
  const __m128i u3 = _mm_unpackhi_epi32(r2, r3);
  Store(row, _mm_unpacklo_epi64(u0, u1));
  Store(row + outStride, _mm_unpackhi_epi64(u0, u1));
  Store(row + 2 * outStride, _mm_unpacklo_epi64(u2, u3));
  Store(row + 3 * outStride, _mm_unpackhi_epi64(u2, u3));
}

// Groups of G lines: 16 where possible, so each pixel line receives a whole
// 64-byte run at once.
template <int G>
void Lines4(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
            uint32_t o, uint32_t pixels, uint8_t* out, size_t outStride) {
  Taps t[G];
  for (int g = 0; g < G; ++g) t[g] = TapsFor(lines, lineBytes, pos, weights, o + g);
  // The pass turns the picture: output line o becomes pixel column o, and source pixel x becomes
  // row x. At x = 8, g = 4 the tile reads from byte 32 and writes from row 8, byte 4 * o + 16.
  uint8_t* d = out + 4 * static_cast<size_t>(o);
  const uint32_t x4 = pixels & ~3u;
  for (uint32_t x = 0; x < x4; x += 4) {
    for (int g = 0; g < G; g += 4) Tile4x4(t + g, 4 * size_t{x}, d + x * outStride + 4 * g, outStride);
  }
}

}  // namespace

void NewScalePass4_SSE2(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                        const uint16_t* weights, uint32_t count, uint32_t pixels, uint8_t* out,
                        size_t outStride) {
  // With count = 23 and pixels = 10 these are 16, 20 and 8: one group of 16 lines, one of 4, each
  // over pixels 0..7.
  const uint32_t o16 = count & ~15u, o4 = count & ~3u, x4 = pixels & ~3u;
  uint32_t o = 0;
  for (; o < o16; o += 16) Lines4<16>(lines, lineBytes, pos, weights, o, pixels, out, outStride);
  for (; o < o4; o += 4) Lines4<4>(lines, lineBytes, pos, weights, o, pixels, out, outStride);
  NewScalePassRect_C(4, lines, lineBytes, pos, weights, 0, o4, x4, pixels, out, outStride);
  NewScalePassRect_C(4, lines, lineBytes, pos, weights, o4, count, 0, pixels, out, outStride);
}

// 8 lines x 16 pixels of 1 byte: an 8 x 16 byte transpose, 8 bytes per store.
void NewScalePass1_SSE2(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                        const uint16_t* weights, uint32_t count, uint32_t pixels, uint8_t* out,
                        size_t outStride) {
  const uint32_t oFull = count & ~7u, xFull = pixels & ~15u;
  for (uint32_t o = 0; o < oFull; o += 8) {
    Taps t[8];
    for (int g = 0; g < 8; ++g) t[g] = TapsFor(lines, lineBytes, pos, weights, o + g);
    uint8_t* d = out + o;
    for (uint32_t x = 0; x < xFull; x += 16) {
      __m128i r[8];
      for (int g = 0; g < 8; ++g) r[g] = Blend(Load(t[g].a + x), Load(t[g].b + x), t[g].wa, t[g].wb);
      __m128i u[8], v[8];
      for (int g = 0; g < 4; ++g) {
        // Pairs of lines are interleaved bytewise first, then pairs of pairs as 16-bit units, so
        // that each 32-bit word of v holds four lines of one pixel.
        u[2 * g] = _mm_unpacklo_epi8(r[2 * g], r[2 * g + 1]);      // px 0..7
        u[2 * g + 1] = _mm_unpackhi_epi8(r[2 * g], r[2 * g + 1]);  // px 8..15
      }
      // v: lines 0..3 of px 0..3, 4..7, 8..11, 12..15; then lines 4..7.
      v[0] = _mm_unpacklo_epi16(u[0], u[2]);
      v[1] = _mm_unpackhi_epi16(u[0], u[2]);
      v[2] = _mm_unpacklo_epi16(u[1], u[3]);
      v[3] = _mm_unpackhi_epi16(u[1], u[3]);
      v[4] = _mm_unpacklo_epi16(u[4], u[6]);
      v[5] = _mm_unpackhi_epi16(u[4], u[6]);
      v[6] = _mm_unpacklo_epi16(u[5], u[7]);
      v[7] = _mm_unpackhi_epi16(u[5], u[7]);
      uint8_t* row = d + x * outStride;
      for (int q = 0; q < 4; ++q) {
        const __m128i lo = _mm_unpacklo_epi32(v[q], v[q + 4]);  // px 4q, 4q+1
        const __m128i hi = _mm_unpackhi_epi32(v[q], v[q + 4]);  // px 4q+2, 4q+3
        uint8_t* p = row + 4 * q * outStride;
        // Only 8 bytes belong to this group of lines; a 16-byte store would run into the next
        // group's columns. The store writes the low half, so the odd rows first move their high
        // half down.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + outStride), _mm_unpackhi_epi64(lo, lo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 2 * outStride), hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 3 * outStride), _mm_unpackhi_epi64(hi, hi));
      }
    }
  }
  NewScalePassRect_C(1, lines, lineBytes, pos, weights, 0, oFull, xFull, pixels, out, outStride);
  NewScalePassRect_C(1, lines, lineBytes, pos, weights, oFull, count, 0, pixels, out, outStride);
}

// 4 lines x 16 pixels of 3 bytes: blended into a small tile, then each
// pixel's 4 x 3 bytes go out together.
void NewScalePass3_SSE2(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                        const uint16_t* weights, uint32_t count, uint32_t pixels, uint8_t* out,
                        size_t outStride) {
  const uint32_t oFull = count & ~3u, xFull = pixels & ~15u;
  // Scratch for one step: four blended lines of 16 pixels, 48 bytes each, reused for every step.
  alignas(16) uint8_t tile[4][48];
  for (uint32_t o = 0; o < oFull; o += 4) {
    Taps t[4];
    for (int g = 0; g < 4; ++g) t[g] = TapsFor(lines, lineBytes, pos, weights, o + g);
    uint8_t* d = out + 3 * static_cast<size_t>(o);
    for (uint32_t x = 0; x < xFull; x += 16) {
      const size_t s = 3 * static_cast<size_t>(x);
      for (int g = 0; g < 4; ++g) {
        // All three bytes of a pixel share the line's weights, so the blend can ignore pixel
        // borders. Pixel 5, bytes 15..17, is split between two vectors without harm.
        for (int c = 0; c < 48; c += 16)
          Store(tile[g] + c, Blend(Load(t[g].a + s + c), Load(t[g].b + s + c), t[g].wa, t[g].wb));
      }
      uint8_t* row = d + x * outStride;
      for (int px = 0; px < 16; ++px) {
        uint8_t* p = row + px * outStride;
        // Copies of exactly 3 bytes leave the neighbouring columns alone. For px = 5, bytes 15..17
        // of the four tile lines land in row x + 5 at offsets 0, 3, 6 and 9 from column 3 * o.
        std::memcpy(p, tile[0] + 3 * px, 3);
        std::memcpy(p + 3, tile[1] + 3 * px, 3);
        std::memcpy(p + 6, tile[2] + 3 * px, 3);
        std::memcpy(p + 9, tile[3] + 3 * px, 3);
      }
    }
  }
  NewScalePassRect_C(3, lines, lineBytes, pos, weights, 0, oFull, xFull, pixels, out, outStride);
  NewScalePassRect_C(3, lines, lineBytes, pos, weights, oFull, count, 0, pixels, out, outStride);
}

}  // namespace zc

namespace zc {

// Pixel 0, then pixels 1, 3, 5, ...: the even pixels of a run starting at
// pixel 1.  A vector step reads one pixel past the last it keeps, so the loop
// stops where that pixel would leave the row; the plain gather does the rest.
void NewScalePointHalf4_SSE2(const uint8_t* row, uint32_t width, const uint32_t* pos,
                             uint32_t count, uint8_t* out, uint8_t* keep) {
  // Pixel 0 is gathered unconditionally below, and count - j would wrap around if count were 0.
  if (!count) return;
  uint32_t j = 1;
  // A step loads source pixels 2j - 1 .. 2j + 6, hence the bound 2j + 7; at j = 1 the row needs 9
  // pixels. The loop never looks at pos, so pos[j] must equal 2j - 1 for both paths to agree.
  for (; j + 4 <= count && 2 * j + 7 <= width; j += 4) {
    const float* s = reinterpret_cast<const float*>(row + 4 * (2 * size_t{j} - 1));
    // Lanes 0 and 2 of each load are kept: at j = 1, pixels 1, 3, 5 and 7. The float type only
    // moves bits here, so pixel values pass unchanged.
    const __m128 v = _mm_shuffle_ps(_mm_loadu_ps(s), _mm_loadu_ps(s + 4), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * size_t{j}), v);
    if (keep) _mm_storeu_ps(reinterpret_cast<float*>(keep + 4 * size_t{j}), v);
  }
  // Pixel 0 stays out of the loop because 2j - 1 would point before the row.
  NewScalePointC<4>(row, width, pos, 1, out, keep);
  // pos, out and keep advance together by j pixels. A null keep is passed on as null rather than
  // offset, so it still means no second copy.
  NewScalePointC<4>(row, width, pos + j, count - j, out + 4 * size_t{j},
                   keep ? keep + 4 * size_t{j} : nullptr);
}

void NewScalePointHalf1_SSE2(const uint8_t* row, uint32_t width, const uint32_t* pos,
                             uint32_t count, uint8_t* out, uint8_t* keep) {
  if (!count) return;
  // Clears the upper byte of each lane before the saturating pack. Bytes 0x12, 0x34 form 0x3412,
  // which would pack to 255; masked, the lane gives 0x12.
  const __m128i even = _mm_set1_epi16(0x00FF);
  uint32_t j = 1;
  // The two loads cover bytes 2j - 1 .. 2j + 30, so the first step needs a row of at least 33
  // pixels; shorter rows go wholly through the plain gather.
  for (; j + 16 <= count && 2 * j + 31 <= width; j += 16) {
    const uint8_t* s = row + 2 * size_t{j} - 1;
    const __m128i v = _mm_packus_epi16(_mm_and_si128(Load(s), even), _mm_and_si128(Load(s + 16), even));
    Store(out + j, v);
    if (keep) Store(keep + j, v);
  }
  NewScalePointC<1>(row, width, pos, 1, out, keep);
  NewScalePointC<1>(row, width, pos + j, count - j, out + j, keep ? keep + j : nullptr);
}

}  // namespace zc
