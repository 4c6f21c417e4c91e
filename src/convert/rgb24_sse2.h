// 3-byte pixels into 32-bit lanes for the SSE2 kernels that read 24-bit rows.
// Included only by files built for the SSE2 baseline.
#ifndef ZC_CONVERT_RGB24_SSE2_H
#define ZC_CONVERT_RGB24_SSE2_H

#include "frame/intrin.h"

#include <cstdint>

namespace zc {
namespace sse2 {

// Four 3-byte pixels (exactly 12 bytes read) as 32-bit lanes; the fourth
// byte of each lane is not a channel.
static inline __m128i Expand12(const uint8_t* p) {
  const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));      // bytes 0-7
  const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4));  // bytes 4-11
  const __m128i a = _mm_unpacklo_epi32(lo, _mm_srli_epi64(lo, 24));
  const __m128i b = _mm_unpacklo_epi32(_mm_srli_epi64(hi, 16), _mm_srli_epi64(hi, 40));
  return _mm_unpacklo_epi64(a, b);
}

}  // namespace sse2
}  // namespace zc

#endif
