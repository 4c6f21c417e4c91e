// The block search with the SSE2 SAD inlined: the current block is loaded
// once per block instead of once per candidate.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "denoise/motion_search.h"

namespace zc {
namespace {

inline __m128i LoadRows8(const uint8_t* p, ptrdiff_t stride) {
  const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  return _mm_castpd_si128(_mm_loadh_pd(lo, reinterpret_cast<const double*>(p + stride)));
}

}  // namespace

int BlockSearch_SSE2(const uint8_t* cur, const uint8_t* ref, int strideCur, int strideRef, int minX,
                     int maxX, int minY, int maxY, int16_t* outX, int16_t* outY) {
  const ptrdiff_t sc = strideCur, sr = strideRef;
  const __m128i c0 = LoadRows8(cur, sc), c1 = LoadRows8(cur + 2 * sc, sc);
  const __m128i c2 = LoadRows8(cur + 4 * sc, sc), c3 = LoadRows8(cur + 6 * sc, sc);
  auto sad = [&](int dx, int dy) {
    const uint8_t* r = ref + dy * sr + dx;
    const __m128i s0 = _mm_sad_epu8(c0, LoadRows8(r, sr));
    const __m128i s1 = _mm_sad_epu8(c1, LoadRows8(r + 2 * sr, sr));
    const __m128i s2 = _mm_sad_epu8(c2, LoadRows8(r + 4 * sr, sr));
    const __m128i s3 = _mm_sad_epu8(c3, LoadRows8(r + 6 * sr, sr));
    const __m128i acc = _mm_add_epi64(_mm_add_epi64(s0, s1), _mm_add_epi64(s2, s3));
    return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
  };
  // The search of CrossSearch with each pass's candidates costed together up
  // front (independent SADs overlap); the choice then follows the same order
  // and exclusions.  A candidate excluded by the previous pass's direction is
  // not costed: if a move earlier in this pass lifts the exclusion, that
  // candidate is the previous centre, whose raw SAD is above the current best,
  // so it could not be taken anyway.
  enum Direction { kNone, kRight, kLeft, kDown, kUp };
  int best = sad(0, 0) - 64;
  if (best < 896) {
    *outX = 0;
    *outY = 0;
    return best;
  }
  int cx = 0, cy = 0, bx = 0, by = 0;
  Direction last = kNone;
  int step = 2;
  int moves = 0;
  for (;;) {
    const bool okR = last != kLeft && minX < cx + step && cx + step < maxX;
    const bool okL = last != kRight && minX < cx - step && cx - step < maxX;
    const bool okD = last != kUp && minY < cy + step && cy + step < maxY;
    const bool okU = last != kDown && minY < cy - step && cy - step < maxY;
    const int sR = okR ? sad(cx + step, cy) : 0;
    const int sL = okL ? sad(cx - step, cy) : 0;
    const int sD = okD ? sad(cx, cy + step) : 0;
    const int sU = okU ? sad(cx, cy - step) : 0;
    if (okR && last != kLeft && sR < best) {
      best = sR;
      bx = cx + step;
      by = cy;
      last = kRight;
    }
    if (okL && last != kRight && sL < best) {
      best = sL;
      bx = cx - step;
      by = cy;
      last = kLeft;
    }
    if (okD && last != kUp && sD < best) {
      best = sD;
      bx = cx;
      by = cy + step;
      last = kDown;
    }
    if (okU && last != kDown && sU < best) {
      best = sU;
      bx = cx;
      by = cy - step;
      last = kUp;
    }
    if (step == 1) break;
    ++moves;
    if ((bx == cx && by == cy) || moves >= 3) {
      step = 1;
      last = kNone;
    }
    cx = bx;
    cy = by;
  }
  *outX = static_cast<int16_t>(bx);
  *outY = static_cast<int16_t>(by);
  return best;
}

}  // namespace zc
