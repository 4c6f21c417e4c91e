// 256-bit helpers of the mask effects: eight pixels per step, 16-bit lanes
// after widening within each 128-bit half.  The per-channel operations come
// from blocks_avx2.h; this file adds loads, knot-curve sets and the step
// runner.  Included by *_avx2.cpp files only; internal linkage, intrinsics
// only.
#ifndef ZC_EFFECTS_BLEND_EFFECTS_AVX2_H
#define ZC_EFFECTS_BLEND_EFFECTS_AVX2_H

#include "frame/intrin.h"
#include <cstdint>
#include <cstring>

#include "effects/blocks_avx2.h"
#include "effects/run_steps.h"

namespace zc {
namespace avx2fx {

static inline __m256i LoadU(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
static inline void StoreU(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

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

// The curves of each byte's position on the 32 bytes of x, as 16-bit lanes
// (lo: bytes 0..7 of each half, hi: bytes 8..15).
static inline void KnotEval(__m256i x, const KnotCurves& c, __m256i* lo, __m256i* hi) {
  const __m256i nib = _mm256_set1_epi8(15);
  const __m256i idx = _mm256_and_si256(_mm256_srli_epi16(x, 4), nib);
  const __m256i frac = _mm256_and_si256(x, nib);
  const __m256i k = PerPosition(c.k, c.count, idx);
  const __m256i d = PerPosition(c.d, c.count, idx);
  *lo = avx2::KnotInterp16(avx2::WidenLo(k), avx2::WidenLo(d), avx2::WidenLo(frac));
  *hi = avx2::KnotInterp16(avx2::WidenHi(k), avx2::WidenHi(d), avx2::WidenHi(frac));
}

using fxrun::RunSteps;

template <typename Step>
static inline void Run8(uint8_t* frame, const uint8_t* const* masks, size_t n, Step step) {
  RunSteps<8>(frame, masks, n, step);
}

}  // namespace avx2fx
}  // namespace zc

#endif
