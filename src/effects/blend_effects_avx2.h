// 256-bit helpers of the mask effects: eight pixels per step, 16-bit lanes
// after widening within each 128-bit half.  Included by *_avx2.cpp files
// only; internal linkage, intrinsics only.
#ifndef ZC_EFFECTS_BLEND_EFFECTS_AVX2_H
#define ZC_EFFECTS_BLEND_EFFECTS_AVX2_H

#include <immintrin.h>
#include <cstdint>
#include <cstring>

namespace zc {
namespace avx2fx {

static inline __m256i C16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
static inline __m256i LoadU(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
static inline void StoreU(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
static inline __m256i Lo(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
static inline __m256i Hi(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
static inline __m256i Inv(__m256i x) { return _mm256_sub_epi16(C16(255), x); }
// (b, g, r, a) repeated over the 16-bit lanes of four pixels.
static inline __m256i Pixel16(int b, int g, int r, int a) {
  return _mm256_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(a),
                           static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(a),
                           static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(a),
                           static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), static_cast<short>(a));
}
static inline __m256i Multiply(__m256i a, __m256i b) { return _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 8); }

static inline __m256i Screen(__m256i a, __m256i b) {
  return Inv(_mm256_srli_epi16(_mm256_mullo_epi16(Inv(a), Inv(b)), 8));
}
static inline __m256i Overlay(__m256i a, __m256i b) {
  const __m256i mul = _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 7);
  const __m256i scr = Inv(_mm256_srli_epi16(_mm256_mullo_epi16(Inv(a), Inv(b)), 7));
  return _mm256_blendv_epi8(mul, scr, _mm256_cmpgt_epi16(a, C16(128)));
}
// (x wx + y wy) >> 7
static inline __m256i Mix(__m256i x, int wx, __m256i y, int wy) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, C16(wx)), _mm256_mullo_epi16(y, C16(wy))), 7);
}

// 16-knot curves as in-register tables: knots K and steps D = K[k+1] - K[k]
// (0 for the last, flat segment).  One curve for every byte, or one per byte
// position of a pixel (blue, green, red, and the fourth byte when count is 4;
// with count 3 the fourth byte takes the blue curve).
struct KnotCurves {
  int count;
  __m256i k[4];
  __m256i d[4];
};

// A null knot list is the identity curve (knots 16 k, steps 16).
static inline KnotCurves MakeKnotCurves(const uint8_t* const* knots, int count) {
  KnotCurves c;
  c.count = count;
  for (int t = 0; t < count; ++t) {
    alignas(16) uint8_t k[16], d[16];
    for (int i = 0; i < 16; ++i) {
      k[i] = knots[t] ? knots[t][i] : static_cast<uint8_t>(16 * i);
      d[i] = knots[t] ? static_cast<uint8_t>(i < 15 ? knots[t][i + 1] - knots[t][i] : 0) : 16;
    }
    c.k[t] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(k)));
    c.d[t] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(d)));
  }
  return c;
}

static inline __m256i PerPosition(const __m256i* t, int count, __m256i idx) {
  __m256i r = _mm256_shuffle_epi8(t[0], idx);
  if (count == 1) return r;
  r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(t[1], idx), _mm256_set1_epi32(0x0000FF00));
  r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(t[2], idx), _mm256_set1_epi32(0x00FF0000));
  if (count == 3) return r;
  return _mm256_blendv_epi8(r, _mm256_shuffle_epi8(t[3], idx), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// T[x] = K[x >> 4] + ((D[x >> 4] (x & 15)) >> 4) for the 32 bytes of x, as
// 16-bit lanes (lo: bytes 0..7 of each half, hi: bytes 8..15).
static inline void KnotEval(__m256i x, const KnotCurves& c, __m256i* lo, __m256i* hi) {
  const __m256i nib = _mm256_set1_epi8(15);
  const __m256i idx = _mm256_and_si256(_mm256_srli_epi16(x, 4), nib);
  const __m256i frac = _mm256_and_si256(x, nib);
  const __m256i k = PerPosition(c.k, c.count, idx);
  const __m256i d = PerPosition(c.d, c.count, idx);
  *lo = _mm256_add_epi16(Lo(k), _mm256_srli_epi16(_mm256_mullo_epi16(Lo(d), Lo(frac)), 4));
  *hi = _mm256_add_epi16(Hi(k), _mm256_srli_epi16(_mm256_mullo_epi16(Hi(d), Hi(frac)), 4));
}

// A full 256-entry byte table as sixteen in-register rows: entry x is row
// x >> 4, column x & 15.
struct ByteTable {
  __m256i row[16];
};
static inline ByteTable MakeByteTable(const uint8_t* t) {
  ByteTable b;
  for (int j = 0; j < 16; ++j)
    b.row[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * j)));
  return b;
}
// The sixteen row look-ups by the low nibble, then a tree of selections by
// bits 4, 5, 6 and 7 (each moved to the top of its byte for the blend).
static inline __m256i Lookup256(__m256i x, const ByteTable& t) {
  const __m256i lo = _mm256_and_si256(x, _mm256_set1_epi8(15));
  const __m256i s4 = _mm256_slli_epi16(x, 3), s5 = _mm256_slli_epi16(x, 2), s6 = _mm256_slli_epi16(x, 1);
  auto pair = [&](int j) {
    return _mm256_blendv_epi8(_mm256_shuffle_epi8(t.row[j], lo), _mm256_shuffle_epi8(t.row[j + 1], lo), s4);
  };
  auto quad = [&](int j) { return _mm256_blendv_epi8(pair(j), pair(j + 2), s5); };
  auto oct = [&](int j) { return _mm256_blendv_epi8(quad(j), quad(j + 4), s6); };
  return _mm256_blendv_epi8(oct(0), oct(8), x);
}

// Overlay(t, m) on 32 bytes with one product: above 128 both operands and
// the result are inverted (255 - x = x ^ 255 on bytes).
static inline __m256i OverlayBytes(__m256i t, __m256i m) {
  const __m256i upper = _mm256_cmpeq_epi8(_mm256_max_epu8(t, _mm256_set1_epi8(static_cast<char>(129))), t);
  const __m256i a = _mm256_xor_si256(t, upper);
  const __m256i b = _mm256_xor_si256(m, upper);
  const __m256i pl = _mm256_srli_epi16(_mm256_mullo_epi16(Lo(a), Lo(b)), 7);
  const __m256i ph = _mm256_srli_epi16(_mm256_mullo_epi16(Hi(a), Hi(b)), 7);
  return _mm256_xor_si256(_mm256_packus_epi16(pl, ph), upper);
}

// (x wx + y wy) >> 7 on 32 bytes, wx + wy = 128: one multiply-add of the
// interleaved bytes; weights given as Weights(wx, wy).  Sums stay below 2^15.
static inline __m256i Weights(int wx, int wy) { return _mm256_set1_epi16(static_cast<short>(wx | wy << 8)); }
static inline __m256i MixBytes(__m256i x, __m256i y, __m256i w) {
  const __m256i lo = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, y), w), 7);
  const __m256i hi = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, y), w), 7);
  return _mm256_packus_epi16(lo, hi);
}

// Luma of each pixel in 16-bit lanes (B, G, R, A per pixel), repeated over
// the pixel's four lanes.
static inline __m256i LumaPerPixel(__m256i x) {
  __m256i s = _mm256_madd_epi16(x, _mm256_setr_epi16(29, 150, 76, 0, 29, 150, 76, 0, 29, 150, 76, 0, 29, 150, 76, 0));
  s = _mm256_add_epi32(s, _mm256_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  s = _mm256_srli_epi32(s, 8);
  s = _mm256_shufflelo_epi16(s, _MM_SHUFFLE(0, 0, 0, 0));
  return _mm256_shufflehi_epi16(s, _MM_SHUFFLE(0, 0, 0, 0));
}

// Whole steps of kPixels pixels, then the last 1 .. kPixels - 1 staged
// through zeroed blocks of one step so they take the same arithmetic.
// step(frame, m0, m1, m2) does one step; a null mask stays null.
template <size_t kPixels, typename Step>
static inline void RunSteps(uint8_t* frame, const uint8_t* const* masks, size_t n, Step step) {
  const uint8_t* m[3] = {masks[0], masks[1], masks[2]};
  size_t i = 0;
  for (; i + kPixels <= n; i += kPixels)
    step(frame + 4 * i, m[0] ? m[0] + 4 * i : nullptr, m[1] ? m[1] + 4 * i : nullptr, m[2] ? m[2] + 4 * i : nullptr);
  const size_t rest = n - i;
  if (rest == 0) return;
  alignas(32) uint8_t f[4 * kPixels] = {}, a[4 * kPixels] = {}, b[4 * kPixels] = {}, c[4 * kPixels] = {};
  std::memcpy(f, frame + 4 * i, 4 * rest);
  if (m[0]) std::memcpy(a, m[0] + 4 * i, 4 * rest);
  if (m[1]) std::memcpy(b, m[1] + 4 * i, 4 * rest);
  if (m[2]) std::memcpy(c, m[2] + 4 * i, 4 * rest);
  step(f, a, b, c);
  std::memcpy(frame + 4 * i, f, 4 * rest);
}

template <typename Step>
static inline void Run8(uint8_t* frame, const uint8_t* const* masks, size_t n, Step step) {
  RunSteps<8>(frame, masks, n, step);
}

}  // namespace avx2fx
}  // namespace zc

#endif
