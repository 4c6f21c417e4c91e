// Packed RGB -> planar 4:2:0, SSE2 row kernels: 16 pixels of a row pair per
// step, channels widened to 16-bit lanes; the remaining columns go through
// the plain kernel (every level gives the same bytes).
#include "frame/intrin.h"

#include <cstdint>

#include "convert/rgb24_sse2.h"
#include "convert/rgb_to_yv12_kernels.h"

namespace zc {
namespace {

using sse2::Expand12;

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Byte k of each 32-bit lane as a 32-bit value.
template <int k>
inline __m128i Byte32(__m128i a) {
  if (k == 3) return _mm_srli_epi32(a, 24);
  if (k == 0) return _mm_and_si128(a, _mm_set1_epi32(0xFF));
  return _mm_and_si128(_mm_srli_epi32(a, 8 * k), _mm_set1_epi32(0xFF));
}

// R, G, B of 8 pixels in 16-bit lanes.
template <class Fmt>
inline void Unpack8(const uint8_t* p, __m128i* r, __m128i* g, __m128i* b) {
  if (Fmt::kKind == SrcKind::k555 || Fmt::kKind == SrcKind::k565) {
    const __m128i w = Load16(p);
    const __m128i m248 = _mm_set1_epi16(248);
    if (Fmt::kKind == SrcKind::k555) {
      *r = _mm_and_si128(_mm_srli_epi16(w, 7), m248);
      *g = _mm_and_si128(_mm_srli_epi16(w, 2), m248);
    } else {
      *r = _mm_and_si128(_mm_srli_epi16(w, 8), m248);
      *g = _mm_and_si128(_mm_srli_epi16(w, 3), _mm_set1_epi16(252));
    }
    *b = _mm_and_si128(_mm_slli_epi16(w, 3), m248);
  } else {
    __m128i a, c;
    if (Fmt::kKind == SrcKind::kBytes3) {
      a = Expand12(p);
      c = Expand12(p + 12);
    } else {
      a = Load16(p);
      c = Load16(p + 16);
    }
    *r = _mm_packs_epi32(Byte32<Fmt::kR>(a), Byte32<Fmt::kR>(c));
    *g = _mm_packs_epi32(Byte32<Fmt::kG>(a), Byte32<Fmt::kG>(c));
    *b = _mm_packs_epi32(Byte32<Fmt::kB>(a), Byte32<Fmt::kB>(c));
  }
}

// Y of 8 pixels in 16-bit lanes.  The weighted sum is below 65536, so the
// wrapping 16-bit products and sums are exact and the shift is logical.
inline __m128i Luma8(__m128i r, __m128i g, __m128i b) {
  const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(kYR)),
                                                _mm_mullo_epi16(g, _mm_set1_epi16(kYG))),
                                  _mm_mullo_epi16(b, _mm_set1_epi16(kYB)));
  return _mm_add_epi16(_mm_srli_epi16(s, 8), _mm_set1_epi16(16));
}

// Chroma of 4 blocks from column sums of two rows (16-bit lanes, 8 columns):
// each madd adds the two columns of a block.
inline __m128i Chroma4(__m128i cr, __m128i cg, __m128i cb, int kr, int kg, int kb) {
  const __m128i s = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(cr, _mm_set1_epi16(static_cast<int16_t>(kr))),
                                                _mm_madd_epi16(cg, _mm_set1_epi16(static_cast<int16_t>(kg)))),
                                  _mm_madd_epi16(cb, _mm_set1_epi16(static_cast<int16_t>(kb))));
  return _mm_add_epi32(_mm_srai_epi32(s, 10), _mm_set1_epi32(128));
}

template <class Fmt, PackedYv12RowFn RgbYv12Kernels::*kPlain>
void Sse2Row(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
             int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p0 = s0 + static_cast<intptr_t>(x) * Fmt::kBytes;
    const uint8_t* p1 = s1 + static_cast<intptr_t>(x) * Fmt::kBytes;
    __m128i r[4], g[4], b[4];  // [top 0-7, top 8-15, bottom 0-7, bottom 8-15]
    Unpack8<Fmt>(p0, &r[0], &g[0], &b[0]);
    Unpack8<Fmt>(p0 + 8 * Fmt::kBytes, &r[1], &g[1], &b[1]);
    Unpack8<Fmt>(p1, &r[2], &g[2], &b[2]);
    Unpack8<Fmt>(p1 + 8 * Fmt::kBytes, &r[3], &g[3], &b[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x),
                     _mm_packus_epi16(Luma8(r[0], g[0], b[0]), Luma8(r[1], g[1], b[1])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x),
                     _mm_packus_epi16(Luma8(r[2], g[2], b[2]), Luma8(r[3], g[3], b[3])));
    __m128i cu[2], cv[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i cr = _mm_add_epi16(r[h], r[h + 2]);
      const __m128i cg = _mm_add_epi16(g[h], g[h + 2]);
      const __m128i cb = _mm_add_epi16(b[h], b[h + 2]);
      cu[h] = Chroma4(cr, cg, cb, kUR, kUG, kUB);
      cv[h] = Chroma4(cr, cg, cb, kVR, kVG, kVB);
    }
    const __m128i uv = _mm_packus_epi16(_mm_packs_epi32(cu[0], cu[1]), _mm_packs_epi32(cv[0], cv[1]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), uv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi64(uv, uv));
  }
  if (x < width) {
    (kRgbYv12Plain.*kPlain)(s0 + static_cast<intptr_t>(x) * Fmt::kBytes, s1 + static_cast<intptr_t>(x) * Fmt::kBytes, y0 + x, y1 + x, u + x / 2,
                            v + x / 2, width - x);
  }
}

}  // namespace

const RgbYv12Kernels kRgbYv12Sse2 = {
    SimdLevel::kSse2,
    &Sse2Row<SrcXRGB, &RgbYv12Kernels::xrgb>,
    &Sse2Row<SrcRGBX, &RgbYv12Kernels::rgbx>,
    &Sse2Row<SrcXBGR, &RgbYv12Kernels::xbgr>,
    &Sse2Row<Src555, &RgbYv12Kernels::rgb555>,
    &Sse2Row<Src565, &RgbYv12Kernels::rgb565>,
    &Sse2Row<SrcRGB32, &RgbYv12Kernels::rgb32>,
    &Sse2Row<SrcRGB24, &RgbYv12Kernels::rgb24>,
};

}  // namespace zc
