// Packed 4:2:2 <-> planar 4:2:0, SSE2 row kernels (every level gives the
// same bytes).  To planar: 16 pixels per step, the remaining columns through
// the plain kernel.  To packed: 64 pixels per step, the last whole pairs
// through one overlapping vector step, an odd width's last pair plain.
#include "frame/intrin.h"

#include <cstdint>

#include "convert/yuv422_kernels.h"
#include "convert/yuv422_pack.h"

namespace zc {
namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// 16 pixels of one packed row: luma bytes in order, and chroma bytes
// U0 V0 U1 V1 ... of the 8 pairs.
template <class Pair>
inline void Split16(const uint8_t* p, __m128i* y, __m128i* c) {
  const __m128i a = Load16(p), b = Load16(p + 16);
  const __m128i lo = _mm_set1_epi16(0xFF);
  const __m128i ea = _mm_and_si128(a, lo), eb = _mm_and_si128(b, lo);  // bytes 0, 2
  const __m128i oa = _mm_srli_epi16(a, 8), ob = _mm_srli_epi16(b, 8);  // bytes 1, 3
  if (Pair::kY0 == 0) {
    *y = _mm_packus_epi16(ea, eb);
    *c = _mm_packus_epi16(oa, ob);
  } else {
    *y = _mm_packus_epi16(oa, ob);
    *c = _mm_packus_epi16(ea, eb);
  }
}

template <class Pair, PackedYv12RowFn Yuv422Kernels::*kPlain>
void Sse2ToPlanar(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                  uint8_t* v, int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i ya, ca, yb, cb;
    Split16<Pair>(s0 + 2 * static_cast<intptr_t>(x), &ya, &ca);
    Split16<Pair>(s1 + 2 * static_cast<intptr_t>(x), &yb, &cb);
    Store16(y0 + x, ya);
    Store16(y1 + x, yb);
    const __m128i c = _mm_avg_epu8(ca, cb);  // (a + b + 1) >> 1
    const __m128i uv = _mm_packus_epi16(_mm_and_si128(c, _mm_set1_epi16(0xFF)), _mm_srli_epi16(c, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), uv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi64(uv, uv));
  }
  if (x < width) {
    (kYuv422Plain.*kPlain)(s0 + 2 * static_cast<intptr_t>(x), s1 + 2 * static_cast<intptr_t>(x),
                           y0 + x, y1 + x, u + x / 2, v + x / 2, width - x);
  }
}

template <class Pair, Yv12PackedRowFn Yuv422Kernels::*kPlain>
void Sse2ToPacked(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
  yuv422pack::PackRow<Pair>(y, u, v, dst, width, kYuv422Plain.*kPlain);
}

}  // namespace

const Yuv422Kernels kYuv422Sse2 = {
    SimdLevel::kSse2,
    &Sse2ToPlanar<PairUYVY, &Yuv422Kernels::uyvyToYv12>,
    &Sse2ToPlanar<PairYUY2, &Yuv422Kernels::yuy2ToYv12>,
    &Sse2ToPacked<PairUYVY, &Yuv422Kernels::yv12ToUyvy>,
    &Sse2ToPacked<PairYUY2, &Yuv422Kernels::yv12ToYuy2>,
};

}  // namespace zc
