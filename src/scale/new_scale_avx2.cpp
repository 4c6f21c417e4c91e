// AVX2 pass: the blend is one multiply-add of interleaved byte pairs with the
// weight pair (a, b), both weights at most 64; tiles are transposed in
// registers before the store.
#include "frame/intrin.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "scale/new_scale_kernels.h"

namespace zc {
namespace {

// Interleaving puts the bytes of a at even and those of b at odd places, so each 16-bit sum is a *
// wa + b * wb. With weights up to 64 a sum is at most 255 * 128 = 32640, below the signed 16-bit
// limit where maddubs would saturate. Example: 100 and 200 with weights (48, 16) give 4800 + 3200
// = 8000, and 8000 >> 6 = 125. Unpack and pack both work inside 128-bit lanes, so the bytes come
// back in source order.
inline __m256i Blend(__m256i a, __m256i b, __m256i w) {
  const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), w);
  const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), w);
  return _mm256_packus_epi16(_mm256_srli_epi16(lo, 6), _mm256_srli_epi16(hi, 6));
}

// Same arithmetic on 16 bytes, for the 4-pixel step where a 32-byte load would reach past the
// pixels wanted.
inline __m128i Blend(__m128i a, __m128i b, __m128i w) {
  const __m128i lo = _mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), w);
  const __m128i hi = _mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), w);
  return _mm_packus_epi16(_mm_srli_epi16(lo, 6), _mm_srli_epi16(hi, 6));
}

inline __m256i Load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Writes just the low 8 bytes of the register; an upper half has to be moved down before it can be
// stored this way.
inline void Store64(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// The two source lines of one output line with their weights, set up once per line so the pixel
// loops need no table lookups.
struct Taps {
  const uint8_t* a;
  const uint8_t* b;
  __m256i w;  // byte pairs (a, b)
};

// The tap line and the one after it are both read even when the second weight is 0, so line pos[o]
// + 1 must be readable.
inline Taps TapsFor(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                    const uint16_t* weights, uint32_t o) {
  Taps t;
  // Widened before the multiply so that a large position times the line size is not cut to 32
  // bits.
  t.a = lines + static_cast<size_t>(pos[o]) * lineBytes;
  t.b = t.a + lineBytes;
  // The first weight goes in the low byte because Blend puts the a byte first in each pair:
  // weights (48, 16) become 0x1030.
  const int pair = (weights[2 * o] & 0xFF) | ((weights[2 * o + 1] & 0xFF) << 8);
  t.w = _mm256_set1_epi16(static_cast<int16_t>(pair));
  return t;
}

// 4 lines x 8 pixels of 4 bytes: 4 x 4 transposes of 32-bit words in each
// lane, 16 bytes per pixel line.
__attribute__((always_inline)) inline void Tile4x8(const Taps* t, size_t s, uint8_t* row, size_t outStride) {
  // s is a byte offset, and 32 bytes are read from both taps of each line, so the caller must have
  // 8 whole pixels left there.
  const __m256i r0 = Blend(Load256(t[0].a + s), Load256(t[0].b + s), t[0].w);
  const __m256i r1 = Blend(Load256(t[1].a + s), Load256(t[1].b + s), t[1].w);
  const __m256i r2 = Blend(Load256(t[2].a + s), Load256(t[2].b + s), t[2].w);
  const __m256i r3 = Blend(Load256(t[3].a + s), Load256(t[3].b + s), t[3].w);
  const __m256i u0 = _mm256_unpacklo_epi32(r0, r1);
  const __m256i u1 = _mm256_unpacklo_epi32(r2, r3);
  const __m256i u2 = _mm256_unpackhi_epi32(r0, r1);
  const __m256i u3 = _mm256_unpackhi_epi32(r2, r3);
  const __m256i p0 = _mm256_unpacklo_epi64(u0, u1);  // px 0 | px 4
  const __m256i p1 = _mm256_unpackhi_epi64(u0, u1);  // px 1 | px 5
  const __m256i p2 = _mm256_unpacklo_epi64(u2, u3);  // px 2 | px 6
  const __m256i p3 = _mm256_unpackhi_epi64(u2, u3);  // px 3 | px 7
  Store128(row, _mm256_castsi256_si128(p0));
  Store128(row + outStride, _mm256_castsi256_si128(p1));
  Store128(row + 2 * outStride, _mm256_castsi256_si128(p2));
  Store128(row + 3 * outStride, _mm256_castsi256_si128(p3));
  // The upper lanes hold pixels 4 to 7, hence output rows 4 to 7.
  Store128(row + 4 * outStride, _mm256_extracti128_si256(p0, 1));
  Store128(row + 5 * outStride, _mm256_extracti128_si256(p1, 1));
  Store128(row + 6 * outStride, _mm256_extracti128_si256(p2, 1));
  Store128(row + 7 * outStride, _mm256_extracti128_si256(p3, 1));
}

// Same transpose for 4 pixels. The weight register repeats one pair throughout, so its low half
// serves as the 128-bit weight.
__attribute__((always_inline)) inline void Tile4x4(const Taps* t, size_t s, uint8_t* row, size_t outStride) {
  __m128i r[4];
  for (int g = 0; g < 4; ++g)
    r[g] = Blend(Load128(t[g].a + s), Load128(t[g].b + s), _mm256_castsi256_si128(t[g].w));
  const __m128i u0 = _mm_unpacklo_epi32(r[0], r[1]);
  const __m128i u1 = _mm_unpacklo_epi32(r[2], r[3]);
  const __m128i u2 = _mm_unpackhi_epi32(r[0], r[1]);
  const __m128i u3 = _mm_unpackhi_epi32(r[2], r[3]);
  Store128(row, _mm_unpacklo_epi64(u0, u1));
  Store128(row + outStride, _mm_unpackhi_epi64(u0, u1));
  Store128(row + 2 * outStride, _mm_unpacklo_epi64(u2, u3));
  Store128(row + 3 * outStride, _mm_unpackhi_epi64(u2, u3));
}

// Groups of G lines (16 where possible, so each pixel line receives a whole
// 64-byte run at once, else 4); runs of 8 pixels, the last 4 in 128 bits.
template <int G>
void Lines4(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
            uint32_t o, uint32_t pixels, uint8_t* out, size_t outStride) {
  Taps t[G];
  for (int g = 0; g < G; ++g) t[g] = TapsFor(lines, lineBytes, pos, weights, o + g);
  // Source lines become output columns, so line o starts 4 * o bytes into each output row.
  uint8_t* d = out + 4 * static_cast<size_t>(o);
  // With 23 pixels x8 is 16 and x4 is 20: two 8-pixel steps, one 4-pixel step, and pixels 20 to 22
  // are left to the caller.
  const uint32_t x8 = pixels & ~7u, x4 = pixels & ~3u;
  uint32_t x = 0;
  for (; x < x8; x += 8) {
    // Pixel x selects the output row and line g the column, so four tiles at byte offsets 0, 16,
    // 32 and 48 fill the 64-byte run when G is 16.
    for (int g = 0; g < G; g += 4) Tile4x8(t + g, 4 * size_t{x}, d + x * outStride + 4 * g, outStride);
  }
  for (; x < x4; x += 4) {
    for (int g = 0; g < G; g += 4) Tile4x4(t + g, 4 * size_t{x}, d + x * outStride + 4 * g, outStride);
  }
}

}  // namespace

void NewScalePass4_AVX2(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                        const uint16_t* weights, uint32_t count, uint32_t pixels, uint8_t* out,
                        size_t outStride) {
  const uint32_t o16 = count & ~15u, o4 = count & ~3u, x4 = pixels & ~3u;
  uint32_t o = 0;
  for (; o < o16; o += 16) Lines4<16>(lines, lineBytes, pos, weights, o, pixels, out, outStride);
  for (; o < o4; o += 4) Lines4<4>(lines, lineBytes, pos, weights, o, pixels, out, outStride);
  NewScalePassRect_C(4, lines, lineBytes, pos, weights, 0, o4, x4, pixels, out, outStride);
  NewScalePassRect_C(4, lines, lineBytes, pos, weights, o4, count, 0, pixels, out, outStride);
}

// 8 lines x 32 pixels of 1 byte: an 8 x 16 byte transpose in each lane.
void NewScalePass1_AVX2(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                        const uint16_t* weights, uint32_t count, uint32_t pixels, uint8_t* out,
                        size_t outStride) {
  const uint32_t oFull = count & ~7u, xFull = pixels & ~31u;
  for (uint32_t o = 0; o < oFull; o += 8) {
    Taps t[8];
    for (int g = 0; g < 8; ++g) t[g] = TapsFor(lines, lineBytes, pos, weights, o + g);
    uint8_t* d = out + o;
    for (uint32_t x = 0; x < xFull; x += 32) {
      __m256i r[8], u[8], v[8];
      for (int g = 0; g < 8; ++g) r[g] = Blend(Load256(t[g].a + x), Load256(t[g].b + x), t[g].w);
      // First of three interleaving stages: bytes of two lines, then 16-bit pairs of four lines,
      // then 32-bit groups of eight. Both lanes go through it alike, the upper one 16 pixels
      // further on.
      for (int g = 0; g < 4; ++g) {
        u[2 * g] = _mm256_unpacklo_epi8(r[2 * g], r[2 * g + 1]);
        u[2 * g + 1] = _mm256_unpackhi_epi8(r[2 * g], r[2 * g + 1]);
      }
      v[0] = _mm256_unpacklo_epi16(u[0], u[2]);
      v[1] = _mm256_unpackhi_epi16(u[0], u[2]);
      v[2] = _mm256_unpacklo_epi16(u[1], u[3]);
      v[3] = _mm256_unpackhi_epi16(u[1], u[3]);
      v[4] = _mm256_unpacklo_epi16(u[4], u[6]);
      v[5] = _mm256_unpackhi_epi16(u[4], u[6]);
      v[6] = _mm256_unpacklo_epi16(u[5], u[7]);
      v[7] = _mm256_unpackhi_epi16(u[5], u[7]);
      for (int q = 0; q < 4; ++q) {
        const __m256i lo = _mm256_unpacklo_epi32(v[q], v[q + 4]);  // px 4q, 4q+1 (+16)
        const __m256i hi = _mm256_unpackhi_epi32(v[q], v[q + 4]);  // px 4q+2, 4q+3 (+16)
        for (int lane = 0; lane < 2; ++lane) {
          // The lane number of the extract must be a compile-time constant, so the loop variable
          // picks between two fixed forms.
          const __m128i l = lane ? _mm256_extracti128_si256(lo, 1) : _mm256_castsi256_si128(lo);
          const __m128i h = lane ? _mm256_extracti128_si256(hi, 1) : _mm256_castsi256_si128(hi);
          // First of four consecutive output rows; lane 1 with q = 2 gives rows x + 24 to x + 27.
          uint8_t* p = d + (x + 16 * lane + 4 * q) * outStride;
          Store64(p, l);
          // A row takes 8 bytes, one per line of the group. Each register carries two rows, so the
          // upper half is brought down for the second store.
          Store64(p + outStride, _mm_unpackhi_epi64(l, l));
          Store64(p + 2 * outStride, h);
          Store64(p + 3 * outStride, _mm_unpackhi_epi64(h, h));
        }
      }
    }
  }
  NewScalePassRect_C(1, lines, lineBytes, pos, weights, 0, oFull, xFull, pixels, out, outStride);
  NewScalePassRect_C(1, lines, lineBytes, pos, weights, oFull, count, 0, pixels, out, outStride);
}

namespace {

// Four lines of 4 pixels of 3 bytes (in the low 12 bytes of each register)
// to 4 pixel lines of 12 bytes: widen to 4-byte units, transpose, narrow.
__attribute__((always_inline)) inline void Chunk3(__m128i c0, __m128i c1, __m128i c2, __m128i c3,
                                                  uint8_t* row, size_t outStride) {
  // An index of -1 makes the shuffle write a zero byte, which pads each 3-byte pixel to a 32-bit
  // unit. Source bytes 12 to 15 are never selected, so callers may leave other data there.
  const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // Drops the padding at bytes 3, 7, 11 and 15 and packs the pixels into the low 12 bytes.
  const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  c0 = _mm_shuffle_epi8(c0, widen);
  c1 = _mm_shuffle_epi8(c1, widen);
  c2 = _mm_shuffle_epi8(c2, widen);
  c3 = _mm_shuffle_epi8(c3, widen);
  const __m128i u0 = _mm_unpacklo_epi32(c0, c1);
  const __m128i u1 = _mm_unpacklo_epi32(c2, c3);
  const __m128i u2 = _mm_unpackhi_epi32(c0, c1);
  const __m128i u3 = _mm_unpackhi_epi32(c2, c3);
  const __m128i p[4] = {_mm_unpacklo_epi64(u0, u1), _mm_unpackhi_epi64(u0, u1),
                        _mm_unpacklo_epi64(u2, u3), _mm_unpackhi_epi64(u2, u3)};
  for (int t = 0; t < 4; ++t) {
    const __m128i v = _mm_shuffle_epi8(p[t], narrow);
    uint8_t* d = row + t * outStride;
    Store64(d, v);
    // The row is written as 8 + 4 bytes; a 16-byte store would touch 4 bytes beyond this group's
    // columns, which may lie past the end of the row.
    const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
    std::memcpy(d + 8, &tail, 4);
  }
}

}  // namespace

// 4 lines x 16 pixels of 3 bytes: each line's 48 bytes blended in two
// overlapping 32-byte halves, then cut into 4-pixel chunks of 12 bytes.
void NewScalePass3_AVX2(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                        const uint16_t* weights, uint32_t count, uint32_t pixels, uint8_t* out,
                        size_t outStride) {
  const uint32_t oFull = count & ~3u, xFull = pixels & ~15u;
  for (uint32_t o = 0; o < oFull; o += 4) {
    Taps t[4];
    for (int g = 0; g < 4; ++g) t[g] = TapsFor(lines, lineBytes, pos, weights, o + g);
    uint8_t* d = out + 3 * static_cast<size_t>(o);
    for (uint32_t x = 0; x < xFull; x += 16) {
      const size_t s = 3 * static_cast<size_t>(x);
      __m128i c[4][4];  // [chunk][line]: bytes 12k .. 12k + 11 of the line
      for (int g = 0; g < 4; ++g) {
        const __m256i lo = Blend(Load256(t[g].a + s), Load256(t[g].b + s), t[g].w);            // 0..31
        // Starting at 16 rather than 32 ends the read at byte 47, the last byte of the 16 pixels;
        // a load from 32 would run on to byte 63.
        const __m256i hi = Blend(Load256(t[g].a + s + 16), Load256(t[g].b + s + 16), t[g].w);  // 16..47
        const __m128i b0 = _mm256_castsi256_si128(lo), b16 = _mm256_extracti128_si256(lo, 1);
        const __m128i b32 = _mm256_extracti128_si256(hi, 1);
        c[0][g] = b0;
        // Chunks start at bytes 0, 12, 24 and 36. Byte 12 lies across b0 and b16, byte 24 is 8
        // into b16, and byte 36 is 4 into b32, which gives the shifts 12, 8 and 4.
        c[1][g] = _mm_alignr_epi8(b16, b0, 12);
        c[2][g] = _mm_alignr_epi8(b32, b16, 8);
        c[3][g] = _mm_srli_si128(b32, 4);
      }
      for (int k = 0; k < 4; ++k)
        Chunk3(c[k][0], c[k][1], c[k][2], c[k][3], d + (x + 4 * k) * outStride, outStride);
    }
  }
  NewScalePassRect_C(3, lines, lineBytes, pos, weights, 0, oFull, xFull, pixels, out, outStride);
  NewScalePassRect_C(3, lines, lineBytes, pos, weights, oFull, count, 0, pixels, out, outStride);
}

}  // namespace zc

namespace zc {
namespace {

// Output pixels j .. j + kStep - 1 of a half-width row are source pixels
// 2j - 1, 2j + 1, ...; a step reads source pixels up to 2j - 1 + kReach
// (never past the last one it keeps plus one).
struct Half4 {
  static constexpr uint32_t kN = 4, kStep = 8, kReach = 16;
  static void Step(const uint8_t* row, uint32_t j, uint8_t* out, uint8_t* keep) {
    const float* s = reinterpret_cast<const float*>(row + 4 * (2 * size_t{j} - 1));
    const __m256 v = _mm256_shuffle_ps(_mm256_loadu_ps(s), _mm256_loadu_ps(s + 8),
                                       _MM_SHUFFLE(2, 0, 2, 0));
    const __m256i r = _mm256_permute4x64_epi64(_mm256_castps_si256(v), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * size_t{j}), r);
    if (keep) _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + 4 * size_t{j}), r);
  }
};

struct Half1 {
  static constexpr uint32_t kN = 1, kStep = 32, kReach = 64;
  static void Step(const uint8_t* row, uint32_t j, uint8_t* out, uint8_t* keep) {
    const __m256i even = _mm256_set1_epi16(0x00FF);
    const uint8_t* s = row + 2 * size_t{j} - 1;
    const __m256i v = _mm256_packus_epi16(_mm256_and_si256(Load256(s), even),
                                          _mm256_and_si256(Load256(s + 32), even));
    const __m256i r = _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), r);
    if (keep) _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + j), r);
  }
};

// 3-byte pixels, 4 a step: the first three come from the 16 bytes that start
// at source pixel 2j - 1, the fourth from the 16 bytes that end with it, so
// nothing after source pixel 2j + 5 is read.  12 bytes are stored.
struct Half3 {
  static constexpr uint32_t kN = 3, kStep = 4, kReach = 7;
  static void Step(const uint8_t* row, uint32_t j, uint8_t* out, uint8_t* keep) {
    const uint8_t* s = row + 3 * (2 * size_t{j} - 1);
    const __m128i first = _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1);
    const __m128i last = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 13, 14, 15, -1, -1, -1, -1);
    const __m128i v = _mm_or_si128(_mm_shuffle_epi8(Load128(s), first), _mm_shuffle_epi8(Load128(s + 5), last));
    for (uint8_t* d : {out, keep}) {
      if (!d) continue;
      Store64(d + 3 * size_t{j}, v);
      const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
      std::memcpy(d + 3 * size_t{j} + 8, &tail, 4);
    }
  }
};

// Pixel 0 by the plain gather, then whole steps from pixel 1; a last step
// that would pass the end of the output is moved back to end with it (it
// rewrites pixels already written with the same values); the plain gather
// does what is left when the row is too short for that.
template <class K>
void PointHalf(const uint8_t* row, uint32_t width, const uint32_t* pos, uint32_t count,
               uint8_t* out, uint8_t* keep) {
  if (!count) return;
  auto fits = [&](uint32_t j) { return j + K::kStep <= count && 2 * j - 1 + K::kReach <= width; };
  uint32_t j = 1;
  for (; fits(j); j += K::kStep) K::Step(row, j, out, keep);
  if (j > 1 && j < count && fits(count - K::kStep)) {
    K::Step(row, count - K::kStep, out, keep);
    j = count;
  }
  NewScalePointC<K::kN>(row, width, pos, 1, out, keep);
  NewScalePointC<K::kN>(row, width, pos + j, count - j, out + K::kN * size_t{j},
                        keep ? keep + K::kN * size_t{j} : nullptr);
}

}  // namespace

void NewScalePointHalf4_AVX2(const uint8_t* row, uint32_t width, const uint32_t* pos,
                             uint32_t count, uint8_t* out, uint8_t* keep) {
  PointHalf<Half4>(row, width, pos, count, out, keep);
}

void NewScalePointHalf3_AVX2(const uint8_t* row, uint32_t width, const uint32_t* pos,
                             uint32_t count, uint8_t* out, uint8_t* keep) {
  PointHalf<Half3>(row, width, pos, count, out, keep);
}

void NewScalePointHalf1_AVX2(const uint8_t* row, uint32_t width, const uint32_t* pos,
                             uint32_t count, uint8_t* out, uint8_t* keep) {
  PointHalf<Half1>(row, width, pos, count, out, keep);
}

}  // namespace zc

namespace zc {

void NewScaleRowV1_AVX2(const uint8_t* a, const uint8_t* b, uint16_t wa, uint16_t wb,
                        uint32_t pixels, uint8_t* out) {
  const __m256i w = _mm256_set1_epi16(static_cast<int16_t>((wa & 0xFF) | ((wb & 0xFF) << 8)));
  // The last step ends with the line (overlapping the one before).
  for (uint32_t x = 0;; x += 32) {
    if (x > pixels - 32) x = pixels - 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), Blend(Load256(a + x), Load256(b + x), w));
    if (x == pixels - 32) break;
  }
}

namespace {

// Groups g and g + 1 of the plan: 16 words (a tap * a + b tap * b) >> 6.
inline __m256i RowPair(const uint8_t* line, const NewScaleRowPlan& plan, uint32_t g) {
  const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(line + plan.window[g])),
                                            Load128(line + plan.window[g + 1]), 1);
  const __m256i* blk = reinterpret_cast<const __m256i*>(plan.pairs + 32 * size_t{g});
  return _mm256_srli_epi16(
      _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, _mm256_load_si256(blk)), _mm256_load_si256(blk + 1)), 6);
}

inline __m256i Row32(const uint8_t* line, const NewScaleRowPlan& plan, uint32_t g) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(RowPair(line, plan, g), RowPair(line, plan, g + 2)),
                                  _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace

void NewScaleRowH1_AVX2(const uint8_t* line, const NewScaleRowPlan& plan, uint32_t count,
                        uint8_t* out) {
  uint32_t j = 0;
  for (; j + 32 <= count; j += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), Row32(line, plan, j / 8));
  if (j < count) {
    // The plan is padded to whole steps: the last one is computed aside.
    alignas(32) uint8_t tail[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail), Row32(line, plan, j / 8));
    std::memcpy(out + j, tail, count - j);
  }
}

}  // namespace zc
