// Packed RGB -> planar 4:2:0, AVX2 row kernels: 16 pixels of a row pair per
// step in 256-bit registers; the remaining columns go through the plain
// kernel (every level gives the same bytes).
#include <immintrin.h>

#include <cstdint>

#include "convert/rgb_to_yv12_kernels.h"

namespace zc {
namespace {

inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

template <int k>
inline __m256i Byte32(__m256i a) {
  if (k == 3) return _mm256_srli_epi32(a, 24);
  if (k == 0) return _mm256_and_si256(a, _mm256_set1_epi32(0xFF));
  return _mm256_and_si256(_mm256_srli_epi32(a, 8 * k), _mm256_set1_epi32(0xFF));
}

// Eight 3-byte pixels (exactly 24 bytes read) as 32-bit lanes, fourth byte 0:
// the low lane takes bytes 0-11 of p, the high lane bytes 4-15 of p + 8.
inline __m256i Expand24(const uint8_t* p) {
  const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + 8), 1);
  const __m256i m = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                     4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return _mm256_shuffle_epi8(v, m);
}

// 32-bit lanes of pixels 0-7 and 8-15 to 16 words in pixel order.
inline __m256i Pack16(__m256i a, __m256i c) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, c), 0xD8);
}

// R, G, B of 16 pixels in 16-bit lanes, pixel order.
template <class Fmt>
inline void Unpack16(const uint8_t* p, __m256i* r, __m256i* g, __m256i* b) {
  if (Fmt::kKind == SrcKind::k555 || Fmt::kKind == SrcKind::k565) {
    const __m256i w = Load32(p);
    const __m256i m248 = _mm256_set1_epi16(248);
    if (Fmt::kKind == SrcKind::k555) {
      *r = _mm256_and_si256(_mm256_srli_epi16(w, 7), m248);
      *g = _mm256_and_si256(_mm256_srli_epi16(w, 2), m248);
    } else {
      *r = _mm256_and_si256(_mm256_srli_epi16(w, 8), m248);
      *g = _mm256_and_si256(_mm256_srli_epi16(w, 3), _mm256_set1_epi16(252));
    }
    *b = _mm256_and_si256(_mm256_slli_epi16(w, 3), m248);
  } else {
    __m256i a, c;
    if (Fmt::kKind == SrcKind::kBytes3) {
      a = Expand24(p);
      c = Expand24(p + 24);
    } else {
      a = Load32(p);
      c = Load32(p + 32);
    }
    *r = Pack16(Byte32<Fmt::kR>(a), Byte32<Fmt::kR>(c));
    *g = Pack16(Byte32<Fmt::kG>(a), Byte32<Fmt::kG>(c));
    *b = Pack16(Byte32<Fmt::kB>(a), Byte32<Fmt::kB>(c));
  }
}

// The weighted sum is below 65536: wrapping 16-bit arithmetic is exact.
inline __m256i Luma16(__m256i r, __m256i g, __m256i b) {
  const __m256i s = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(kYR)),
                                                      _mm256_mullo_epi16(g, _mm256_set1_epi16(kYG))),
                                     _mm256_mullo_epi16(b, _mm256_set1_epi16(kYB)));
  return _mm256_add_epi16(_mm256_srli_epi16(s, 8), _mm256_set1_epi16(16));
}

// Chroma of 8 blocks from the column sums of two rows.
inline __m256i Chroma8(__m256i cr, __m256i cg, __m256i cb, int kr, int kg, int kb) {
  const __m256i s = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(cr, _mm256_set1_epi16(static_cast<int16_t>(kr))),
                       _mm256_madd_epi16(cg, _mm256_set1_epi16(static_cast<int16_t>(kg)))),
      _mm256_madd_epi16(cb, _mm256_set1_epi16(static_cast<int16_t>(kb))));
  return _mm256_add_epi32(_mm256_srai_epi32(s, 10), _mm256_set1_epi32(128));
}

template <class Fmt, PackedYv12RowFn RgbYv12Kernels::*kPlain>
void Avx2Row(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
             int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    __m256i rt, gt, bt, rb, gb, bb;
    Unpack16<Fmt>(s0 + static_cast<intptr_t>(x) * Fmt::kBytes, &rt, &gt, &bt);
    Unpack16<Fmt>(s1 + static_cast<intptr_t>(x) * Fmt::kBytes, &rb, &gb, &bb);
    // [top 0-7, bottom 0-7 | top 8-15, bottom 8-15] -> [top | bottom]
    const __m256i yy = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(Luma16(rt, gt, bt), Luma16(rb, gb, bb)), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), _mm256_castsi256_si128(yy));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), _mm256_extracti128_si256(yy, 1));
    const __m256i cr = _mm256_add_epi16(rt, rb);
    const __m256i cg = _mm256_add_epi16(gt, gb);
    const __m256i cb = _mm256_add_epi16(bt, bb);
    const __m256i cu = Chroma8(cr, cg, cb, kUR, kUG, kUB);
    const __m256i cv = Chroma8(cr, cg, cb, kVR, kVG, kVB);
    // words [U0-3 V0-3 | U4-7 V4-7] -> bytes U0-3 V0-3 U4-7 V4-7 -> U0-7 V0-7
    const __m256i w = _mm256_packs_epi32(cu, cv);
    const __m128i q = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(w, w), 0x08));
    const __m128i uv = _mm_shuffle_epi32(q, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), uv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi64(uv, uv));
  }
  if (x < width) {
    (kRgbYv12Plain.*kPlain)(s0 + static_cast<intptr_t>(x) * Fmt::kBytes,
                            s1 + static_cast<intptr_t>(x) * Fmt::kBytes, y0 + x, y1 + x, u + x / 2,
                            v + x / 2, width - x);
  }
}

}  // namespace

const RgbYv12Kernels kRgbYv12Avx2 = {
    SimdLevel::kAvx2,
    &Avx2Row<SrcXRGB, &RgbYv12Kernels::xrgb>,
    &Avx2Row<SrcRGBX, &RgbYv12Kernels::rgbx>,
    &Avx2Row<SrcXBGR, &RgbYv12Kernels::xbgr>,
    &Avx2Row<Src555, &RgbYv12Kernels::rgb555>,
    &Avx2Row<Src565, &RgbYv12Kernels::rgb565>,
    &Avx2Row<SrcRGB32, &RgbYv12Kernels::rgb32>,
    &Avx2Row<SrcRGB24, &RgbYv12Kernels::rgb24>,
};

}  // namespace zc
