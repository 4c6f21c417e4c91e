// 16-bit and 24-bit RGB -> RGB32, 512-bit kernels.  Masked loads and stores
// take the last pixels of a row as well, so no other kernel is needed and
// nothing beyond the source or destination is touched.  Whole steps use
// plain loads: masked loads run slower here on memory not in the cache.
#include "frame/intrin.h"

#include <cstdint>

#include "convert/rgb_repack_kernels.h"

namespace zc {
namespace {

// The low `n` (0 .. 64) bits set.
inline __mmask64 LowBits64(intptr_t n) { return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1; }

template <bool k565>
__m512i WordsBg(__m512i w, __m512i* r) {
  const __m512i m248 = _mm512_set1_epi16(0xF8);
  const __m512i b = _mm512_and_si512(_mm512_slli_epi16(w, 3), m248);
  const __m512i g =
      k565 ? _mm512_and_si512(_mm512_slli_epi16(w, 5), _mm512_set1_epi16(static_cast<int16_t>(0xFC00)))
           : _mm512_and_si512(_mm512_slli_epi16(w, 6), _mm512_set1_epi16(static_cast<int16_t>(0xF800)));
  *r = _mm512_and_si512(k565 ? _mm512_srli_epi16(w, 8) : _mm512_srli_epi16(w, 7), m248);
  return _mm512_or_si512(b, g);
}

// 32 words a step; the unpacks work within 128-bit lanes, so the 64-bit
// permutes put pixels 0-15 and 16-31 back in order.
template <bool k565>
void Avx512Words(const uint16_t* src, uint8_t* dst, intptr_t count) {
  const __m512i first = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i second = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  for (intptr_t i = 0; i < count; i += 32) {
    const intptr_t left = count - i;
    const __m512i w = left >= 32 ? _mm512_loadu_si512(src + i)
                                 : _mm512_maskz_loadu_epi16((__mmask32{1} << left) - 1, src + i);
    __m512i r;
    const __m512i bg = WordsBg<k565>(w, &r);
    const __m512i lo = _mm512_unpacklo_epi16(bg, r);
    const __m512i hi = _mm512_unpackhi_epi16(bg, r);
    uint8_t* d = dst + 4 * i;
    if (left >= 32) {
      _mm512_storeu_si512(d, _mm512_permutex2var_epi64(lo, first, hi));
      _mm512_storeu_si512(d + 64, _mm512_permutex2var_epi64(lo, second, hi));
    } else {
      _mm512_mask_storeu_epi8(d, LowBits64(4 * left), _mm512_permutex2var_epi64(lo, first, hi));
      if (left > 16)
        _mm512_mask_storeu_epi8(d + 64, LowBits64(4 * (left - 16)), _mm512_permutex2var_epi64(lo, second, hi));
    }
  }
}

// For pixel p of 16: its bytes 3p, 3p + 1, 3p + 2, then a slot the alpha
// fills.
alignas(64) constexpr uint8_t kRgb24Index[64] = {
    0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11, 0, 12, 13, 14, 0, 15, 16, 17, 0,
    18, 19, 20, 0, 21, 22, 23, 0, 24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0, 33, 34, 35, 0,
    36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47, 0};

// 16 pixels a step: 48 bytes in, one byte permute into the three colour
// bytes of each pixel, the fourth kept at 255.
void Avx512Rgb24(const uint8_t* src, uint8_t* dst, int width) {
  const __m512i index = _mm512_load_si512(kRgb24Index);
  const __m512i alpha = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __mmask64 colour = 0x7777777777777777ull;
  int x = 0;
  // Whole loads while 64 bytes stay within the row (the permute uses 48).
  for (; x + 22 <= width; x += 16) {
    const __m512i v = _mm512_loadu_si512(src + 3 * static_cast<intptr_t>(x));
    _mm512_storeu_si512(dst + 4 * static_cast<intptr_t>(x), _mm512_mask_permutexvar_epi8(alpha, colour, index, v));
  }
  for (; x < width; x += 16) {
    const intptr_t left = width - x;
    const uint8_t* s = src + 3 * static_cast<intptr_t>(x);
    uint8_t* d = dst + 4 * static_cast<intptr_t>(x);
    const __m512i v = _mm512_maskz_loadu_epi8(LowBits64(left >= 16 ? 48 : 3 * left), s);
    const __m512i out = _mm512_mask_permutexvar_epi8(alpha, colour, index, v);
    if (left >= 16)
      _mm512_storeu_si512(d, out);
    else
      _mm512_mask_storeu_epi8(d, LowBits64(4 * left), out);
  }
}

}  // namespace

const RgbRepackKernels kRgbRepackAvx512 = {SimdLevel::kAvx512, &Avx512Words<false>, &Avx512Words<true>,
                                           &Avx512Rgb24};

}  // namespace zc
