// Packed 4:2:2 <-> planar 4:2:0, AVX2-level row kernels (every level gives
// the same bytes).  To planar: 32 pixels per step, the remaining columns
// through the SSE2 kernel and its plain tail.  To packed: 64 pixels per step,
// the last whole pairs through one overlapping step, an odd width's last pair
// plain; rows narrower than 32 pixels through the SSE2 kernel.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>

#include "convert/yuv422_kernels.h"
#include "convert/yuv422_pack.h"
#include "frame/prefetch.h"

namespace zc {
namespace {

inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// 32 pixels of one packed row: luma in pixel order; chroma bytes U V of the
// 16 pairs in lane order [pairs 0-3, 8-11 | 4-7, 12-15].
template <class Pair>
inline void Split32(const uint8_t* p, __m256i* y, __m256i* c) {
  const __m256i a = Load32(p), b = Load32(p + 32);
  const __m256i lo = _mm256_set1_epi16(0xFF);
  const __m256i ea = _mm256_and_si256(a, lo), eb = _mm256_and_si256(b, lo);
  const __m256i oa = _mm256_srli_epi16(a, 8), ob = _mm256_srli_epi16(b, 8);
  __m256i yy;
  if (Pair::kY0 == 0) {
    yy = _mm256_packus_epi16(ea, eb);
    *c = _mm256_packus_epi16(oa, ob);
  } else {
    yy = _mm256_packus_epi16(oa, ob);
    *c = _mm256_packus_epi16(ea, eb);
  }
  *y = _mm256_permute4x64_epi64(yy, 0xD8);
}

template <class Pair, PackedYv12RowFn Yuv422Kernels::*kTail>
void Avx2ToPlanar(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                  uint8_t* v, int width) {
  // The next row pair (s1 + d, s1 + 2d; past the picture after the last
  // pair, where a prefetch is harmless) is fetched while this one is split.
  const ptrdiff_t d = s1 - s0;
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    PrefetchRead(s1 + 2 * static_cast<intptr_t>(x), d);
    PrefetchRead(s1 + 2 * static_cast<intptr_t>(x), 2 * d);
    __m256i ya, ca, yb, cb;
    Split32<Pair>(s0 + 2 * static_cast<intptr_t>(x), &ya, &ca);
    Split32<Pair>(s1 + 2 * static_cast<intptr_t>(x), &yb, &cb);
    Store32(y0 + x, ya);
    Store32(y1 + x, yb);
    const __m256i c = _mm256_avg_epu8(ca, cb);  // (a + b + 1) >> 1
    // dwords: U0-3 U8-11 V0-3 V8-11 | U4-7 U12-15 V4-7 V12-15
    const __m256i uv = _mm256_packus_epi16(_mm256_and_si256(c, _mm256_set1_epi16(0xFF)),
                                           _mm256_srli_epi16(c, 8));
    const __m256i o = _mm256_permutevar8x32_epi32(uv, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), _mm256_castsi256_si128(o));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), _mm256_extracti128_si256(o, 1));
  }
  if (x < width) {
    (kYuv422Sse2.*kTail)(s0 + 2 * static_cast<intptr_t>(x), s1 + 2 * static_cast<intptr_t>(x),
                           y0 + x, y1 + x, u + x / 2, v + x / 2, width - x);
  }
}

// To packed: the SSE2 row, VEX-encoded (see yuv422_pack.h).
template <class Pair, Yv12PackedRowFn Yuv422Kernels::*kTail>
void Avx2ToPacked(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
  yuv422pack::PackRow<Pair>(y, u, v, dst, width, kYuv422Plain.*kTail);
}

}  // namespace

const Yuv422Kernels kYuv422Avx2 = {
    SimdLevel::kAvx2,
    &Avx2ToPlanar<PairUYVY, &Yuv422Kernels::uyvyToYv12>,
    &Avx2ToPlanar<PairYUY2, &Yuv422Kernels::yuy2ToYv12>,
    &Avx2ToPacked<PairUYVY, &Yuv422Kernels::yv12ToUyvy>,
    &Avx2ToPacked<PairYUY2, &Yuv422Kernels::yv12ToYuy2>,
};

}  // namespace zc
