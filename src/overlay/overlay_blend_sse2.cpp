#include "frame/intrin.h"

#include "overlay/overlay_kernels.h"

namespace zc {

// Four pixels: d' = ((d * (256 - a)) >> 8) + o bytewise, the frame kept where
// a = 0.  Groups that are all transparent or all opaque skip the arithmetic.
void BlendRow_SSE2(uint8_t* dst, const uint8_t* overlay, size_t pixels) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i c256 = _mm_set1_epi16(256);
  size_t i = 0;
  for (; i + 4 <= pixels; i += 4, dst += 16, overlay += 16) {
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(overlay));
    const __m128i alpha = _mm_and_si128(o, alphaMask);
    const __m128i transparent = _mm_cmpeq_epi32(alpha, zero);
    const int tmask = _mm_movemask_epi8(transparent);
    if (tmask == 0xFFFF) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), o);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    // Alpha of each pixel in all four 16-bit lanes of that pixel.
    const __m128i a32 = _mm_srli_epi32(o, 24);
    const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
    const __m128i alo = _mm_sub_epi16(c256, _mm_shuffle_epi32(a16, _MM_SHUFFLE(1, 1, 0, 0)));
    const __m128i ahi = _mm_sub_epi16(c256, _mm_shuffle_epi32(a16, _MM_SHUFFLE(3, 3, 2, 2)));
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), alo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ahi), 8);
    __m128i r = _mm_add_epi8(_mm_packus_epi16(lo, hi), o);
    if (tmask) r = _mm_or_si128(_mm_and_si128(transparent, d), _mm_andnot_si128(transparent, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), r);
  }
  BlendRow_C(dst, overlay, pixels - i);
}

}  // namespace zc
