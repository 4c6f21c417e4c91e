#include <immintrin.h>

#include "effects/sketch_effects_kernels.h"

namespace zc {

void BoxColUpdate_AVX2(uint16_t* col, const uint8_t* add, const uint8_t* sub, int W) {
  int x = 0;
  for (; x + 16 <= W; x += 16) {
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(add + x)));
    __m256i c = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + x)), a);
    if (sub) c = _mm256_sub_epi16(c, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + x))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(col + x), c);
  }
  for (; x < W; ++x) col[x] = static_cast<uint16_t>(col[x] + add[x] - (sub ? sub[x] : 0));
}

void BoxRowMeans_AVX2(const uint16_t* col, int W, int k, uint32_t M, uint8_t* out) {
  BoxRowMeans_SSE2(col, W, k, M, out);
}

}  // namespace zc
