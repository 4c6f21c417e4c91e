// Planar 4:2:0 -> packed 4:2:2 rows in 16-byte steps, shared by the SSE2
// kernel and the AVX2 one (which runs them VEX-encoded: rows of large heap
// blocks start 16 bytes past a cache line, where no 16-byte access splits a
// line but every other 32-byte one does).
//
// Internal linkage only (static inline); no standard-library inline code.
#ifndef ZC_CONVERT_YUV422_PACK_H
#define ZC_CONVERT_YUV422_PACK_H

#include "frame/intrin.h"
#include <cstdint>

#include "convert/yuv422_kernels.h"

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

// One row: 64 pixels per step, the last whole pairs as one more step ending
// at the last even column (rewriting pairs already written with the same
// bytes), an odd width's last pair and rows below 16 pixels through `plain`.
template <class Pair>
static inline void PackRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width,
                           Yv12PackedRowFn plain) {
  const int even = width & ~1;
  int x = 0;
  for (; x + 64 <= even; x += 64) {
    uint8_t* d = dst + 2 * static_cast<intptr_t>(x);
    Pack32<Pair>(y + x, u + x / 2, v + x / 2, d);
    Pack32<Pair>(y + x + 32, u + x / 2 + 16, v + x / 2 + 16, d + 64);
  }
  if (x + 32 <= even) {
    Pack32<Pair>(y + x, u + x / 2, v + x / 2, dst + 2 * static_cast<intptr_t>(x));
    x += 32;
  }
  if (x < even && even >= 32) {
    x = even - 32;
    Pack32<Pair>(y + x, u + x / 2, v + x / 2, dst + 2 * static_cast<intptr_t>(x));
    x = even;
  } else if (x < even && even >= 16) {
    const auto load8 = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    const auto load16 = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    Pack16<Pair>(dst, load16(y), _mm_unpacklo_epi8(load8(u), load8(v)));
    x = even - 16;
    Pack16<Pair>(dst + 2 * static_cast<intptr_t>(x), load16(y + x),
                 _mm_unpacklo_epi8(load8(u + x / 2), load8(v + x / 2)));
    x = even;
  }
  if (x < width) plain(y + x, u + x / 2, v + x / 2, dst + 2 * static_cast<intptr_t>(x), width - x);
}

}  // namespace yuv422pack
}  // namespace zc

#endif
