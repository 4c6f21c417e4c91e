/*
 * Slides a box mean over a byte plane with SSE2: one kernel moves the 16-bit column sums down a
 * row, the other runs a window along those sums and writes the means. The column sums are the
 * state they share, so a row's update has to come before its means. The entry point for the vector
 * variants at any level is here too and passes the matching kernel table to the whole-frame code.
 */
#include "frame/intrin.h"

#include "effects/sketch_effects.h"
#include "effects/sketch_effects_kernels.h"

namespace zc {

void BoxColUpdate_SSE2(uint16_t* col, const uint8_t* add, const uint8_t* sub, int W) {
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= W; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + x));
    __m128i lo = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x)), _mm_unpacklo_epi8(a, zero));
    __m128i hi =
        _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x + 8)), _mm_unpackhi_epi8(a, zero));
    if (sub) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + x));
      lo = _mm_sub_epi16(lo, _mm_unpacklo_epi8(s, zero));
      hi = _mm_sub_epi16(hi, _mm_unpackhi_epi8(s, zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(col + x), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(col + x + 8), hi);
  }
  // The last W % 16 columns; a null sub must stay null here, since an offset pointer would no
  // longer mean add only.
  BoxColUpdate_C(col + x, add + x, sub ? sub + x : nullptr, W - x);
}

// Means of four consecutive window sums: high 32 bits of S * M per lane.
static inline __m128i MeanHi32(__m128i s, __m128i m) {
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(s, m), 32);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), m);
  // The odd products already hold their high halves in lanes 1 and 3; the mask clears the low
  // halves beneath them.
  return _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
}

// S(x) = S(x - 1) + col[x + r] - col[x - r - 1]: the differences are formed
// four at a time and summed with an in-register prefix sum.
void BoxRowMeans_SSE2(const uint16_t* col, int W, int k, uint32_t M, uint8_t* out) {
  const int r = (k - 1) / 2;
  const int last = W - 1 - r;
  uint32_t S = 0;
  // Reads k sums, so W must be at least k.
  for (int x = 0; x < k; ++x) S += col[x];
  out[r] = static_cast<uint8_t>((static_cast<uint64_t>(S) * M) >> 32);
  const __m128i zero = _mm_setzero_si128();
  const __m128i m = _mm_set1_epi32(static_cast<int>(M));
  __m128i carry = _mm_set1_epi32(static_cast<int>(S));
  int x = r + 1;
  // The furthest read is col[x + r + 7], at most col[W - 1].
  for (; x + 8 <= last + 1; x += 8) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x + r));
    const __m128i outc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x - r - 1));
    __m128i d0 = _mm_sub_epi32(_mm_unpacklo_epi16(in, zero), _mm_unpacklo_epi16(outc, zero));
    __m128i d1 = _mm_sub_epi32(_mm_unpackhi_epi16(in, zero), _mm_unpackhi_epi16(outc, zero));
    // Differences 3, -1, 2, 0 become 3, 2, 1, 2 and then 3, 2, 4, 4.
    d0 = _mm_add_epi32(d0, _mm_slli_si128(d0, 4));
    d0 = _mm_add_epi32(d0, _mm_slli_si128(d0, 8));
    d1 = _mm_add_epi32(d1, _mm_slli_si128(d1, 4));
    d1 = _mm_add_epi32(d1, _mm_slli_si128(d1, 8));
    const __m128i s0 = _mm_add_epi32(d0, carry);
    // The top lane of s0 already includes carry, so it alone continues the sum.
    const __m128i s1 = _mm_add_epi32(d1, _mm_shuffle_epi32(s0, 0xFF));
    carry = _mm_shuffle_epi32(s1, 0xFF);
    // Signed saturation does no harm: with k = 3 and M = 477218588, a full window of 2295 gives
    // 254.
    const __m128i q = _mm_packs_epi32(MeanHi32(s0, m), MeanHi32(s1, m));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(q, q));
  }
  S = static_cast<uint32_t>(_mm_cvtsi128_si32(carry));
  for (; x <= last; ++x) {
    S += col[x + r];
    S -= col[x - r - 1];
    out[x] = static_cast<uint8_t>((static_cast<uint64_t>(S) * M) >> 32);
  }
}

void SketchVariant(SimdLevel level, int type, uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const MaskPlanesView view = {planes->planes[0], planes->planes[1], planes->planes[2]};
  if (type == 3) SketchFrame3(frame, width, height, view, SketchKernelsFor(level), true);
  else SketchFrame6(frame, width, height, view, SketchKernelsFor(level), true);
}

}  // namespace zc
