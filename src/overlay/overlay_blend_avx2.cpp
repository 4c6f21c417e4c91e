#include "frame/intrin.h"

#include <cstdint>

#include "overlay/overlay_kernels.h"

namespace zc {

namespace {

// One pixel, the plain arithmetic (kept here so the tail needs no other file).
inline void BlendPixel(uint8_t* d, const uint8_t* o) {
  const int a = o[3];
  if (a == 0) return;
  for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>(((d[k] * (256 - a)) >> 8) + o[k]);
}

}  // namespace

// Eight pixels per step; same arithmetic and short paths as the SSE2 kernel.
void BlendRow_AVX2(uint8_t* dst, const uint8_t* overlay, size_t pixels) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i c256 = _mm256_set1_epi16(256);
  // After widening, pixel k of a half holds 16-bit lanes 4k..4k+3; its alpha
  // is lane 4k+3 (bytes 6,7 or 14,15), copied to all four lanes.
  const __m256i spreadAlpha = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6,
                                               7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  size_t i = 0;
  for (; i + 8 <= pixels; i += 8, dst += 32, overlay += 32) {
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(overlay));
    const __m256i alpha = _mm256_and_si256(o, alphaMask);
    const __m256i transparent = _mm256_cmpeq_epi32(alpha, zero);
    const unsigned tmask = static_cast<unsigned>(_mm256_movemask_epi8(transparent));
    if (tmask == 0xFFFFFFFFu) continue;
    if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaMask))) == 0xFFFFFFFFu) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), o);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    const __m256i olo = _mm256_unpacklo_epi8(o, zero);
    const __m256i ohi = _mm256_unpackhi_epi8(o, zero);
    const __m256i alo = _mm256_sub_epi16(c256, _mm256_shuffle_epi8(olo, spreadAlpha));
    const __m256i ahi = _mm256_sub_epi16(c256, _mm256_shuffle_epi8(ohi, spreadAlpha));
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), alo), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), ahi), 8);
    __m256i r = _mm256_add_epi8(_mm256_packus_epi16(lo, hi), o);
    r = _mm256_blendv_epi8(r, d, transparent);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), r);
  }
  for (; i < pixels; ++i, dst += 4, overlay += 4) BlendPixel(dst, overlay);
}

}  // namespace zc
