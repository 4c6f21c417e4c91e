// 16-bit and 24-bit RGB -> RGB32, AVX2 kernels; the remaining pixels go
// through the SSE2 kernel and its plain tail (every level gives the same
// bytes).
#include "frame/intrin.h"

#include <cstdint>

#include "convert/rgb_repack_kernels.h"

namespace zc {
namespace {

inline void Store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

template <bool k565>
void Avx2Words(const uint16_t* src, uint8_t* dst, intptr_t count) {
  intptr_t i = 0;
  const __m256i m248 = _mm256_set1_epi16(0xF8);
  for (; i + 16 <= count; i += 16) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i b = _mm256_and_si256(_mm256_slli_epi16(w, 3), m248);
    const __m256i g =
        k565 ? _mm256_and_si256(_mm256_slli_epi16(w, 5), _mm256_set1_epi16(static_cast<int16_t>(0xFC00)))
             : _mm256_and_si256(_mm256_slli_epi16(w, 6), _mm256_set1_epi16(static_cast<int16_t>(0xF800)));
    const __m256i r = _mm256_and_si256(k565 ? _mm256_srli_epi16(w, 8) : _mm256_srli_epi16(w, 7), m248);
    const __m256i bg = _mm256_or_si256(b, g);
    const __m256i lo = _mm256_unpacklo_epi16(bg, r);  // [px 0-3 | 8-11]
    const __m256i hi = _mm256_unpackhi_epi16(bg, r);  // [px 4-7 | 12-15]
    Store32(dst + 4 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store32(dst + 4 * i + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  if (i < count) (k565 ? kRgbRepackSse2.rgb565 : kRgbRepackSse2.rgb555)(src + i, dst + 4 * i, count - i);
}

// Eight 3-byte pixels (exactly 24 bytes read) as 4-byte pixels with a fourth
// byte 255: the low lane takes bytes 0-11 of p, the high lane bytes 4-15 of
// p + 8.
inline __m256i Expand24(const uint8_t* p) {
  const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + 8), 1);
  const __m256i m = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                     4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return _mm256_or_si256(_mm256_shuffle_epi8(v, m), _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)));
}

void Avx2Rgb24(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* s = src + 3 * static_cast<intptr_t>(x);
    uint8_t* d = dst + 4 * static_cast<intptr_t>(x);
    Store32(d, Expand24(s));
    Store32(d + 32, Expand24(s + 24));
  }
  if (x < width) {
    kRgbRepackSse2.rgb24(src + 3 * static_cast<intptr_t>(x), dst + 4 * static_cast<intptr_t>(x),
                          width - x);
  }
}

}  // namespace

const RgbRepackKernels kRgbRepackAvx2 = {SimdLevel::kAvx2, &Avx2Words<false>, &Avx2Words<true>,
                                         &Avx2Rgb24};

}  // namespace zc
