// 16-byte steps of planar 4:2:0 -> packed 4:2:2, shared by the SSE2 kernel
// and the AVX2 one (which runs them VEX-encoded).
//
// Internal linkage only (static inline); no standard-library inline code.
#ifndef ZC_CONVERT_YUV422_PACK_H
#define ZC_CONVERT_YUV422_PACK_H

#include <emmintrin.h>
#include <cstdint>

namespace zc {
namespace yuv422pack {

// 16 pixels (8 pairs) of luma y with chroma c = U0 V0 U1 V1 ... into 32
// packed bytes; Pair::kY0 is the byte of the first luma in a pair.
template <class Pair>
static inline void Pack16(uint8_t* d, __m128i y, __m128i c) {
  __m128i* o = reinterpret_cast<__m128i*>(d);
  if (Pair::kY0 == 0) {
    _mm_storeu_si128(o, _mm_unpacklo_epi8(y, c));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(y, c));
  } else {
    _mm_storeu_si128(o, _mm_unpacklo_epi8(c, y));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(c, y));
  }
}

// 32 pixels from 16-byte loads of U and V (half as many chroma loads as two
// 16-pixel steps; the loop is bound by how far ahead the core's loads and
// stores run).
template <class Pair>
static inline void Pack32(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d) {
  const __m128i uq = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
  const __m128i vq = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
  Pack16<Pair>(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), _mm_unpacklo_epi8(uq, vq));
  Pack16<Pair>(d + 32, _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16)),
               _mm_unpackhi_epi8(uq, vq));
}

}  // namespace yuv422pack
}  // namespace zc

#endif
