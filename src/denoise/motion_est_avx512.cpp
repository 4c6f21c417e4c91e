// The SADs at the zero vector of a run of neighbouring blocks (AVX-512):
// eight blocks per 512-bit register, one SAD instruction per row of them,
// so the blocks whose search would end at once are found without a search.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>

#include "denoise/denoise_kernels.h"

namespace zc {

void ZeroSads_AVX512(const uint8_t* cur, const uint8_t* ref, int stride, int blocks, int* sads) {
  const ptrdiff_t s = stride;
  for (int b = 0; b < blocks; b += 8) {
    const int n = blocks - b < 8 ? blocks - b : 8;
    const __mmask64 bytes = n == 8 ? ~0ull : (1ull << (8 * n)) - 1;
    __m512i acc = _mm512_setzero_si512();
    for (int i = 0; i < 8; ++i) {
      const uint8_t* c = cur + i * s + 8 * b;
      const uint8_t* r = ref + i * s + 8 * b;
      acc = _mm512_add_epi64(acc, _mm512_sad_epu8(_mm512_maskz_loadu_epi8(bytes, c), _mm512_maskz_loadu_epi8(bytes, r)));
    }
    _mm512_mask_cvtepi64_storeu_epi32(sads + b, static_cast<__mmask8>((1u << n) - 1), acc);
  }
}

}  // namespace zc
