// 256-bit row kernels of the planar cubic resampler (same bytes as the plain
// form: exact 32-bit sums, saturating packs as the clamp).
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "scale/yv12_resampler_kernels.h"

namespace zc {
namespace {

inline __m128i Load4x4(const uint8_t* row, const int32_t* offset) {
  int32_t a, b, c, d;
  std::memcpy(&a, row + offset[0], 4);
  std::memcpy(&b, row + offset[1], 4);
  std::memcpy(&c, row + offset[2], 4);
  std::memcpy(&d, row + offset[3], 4);
  __m128i v = _mm_cvtsi32_si128(a);
  v = _mm_insert_epi32(v, b, 1);
  v = _mm_insert_epi32(v, c, 2);
  return _mm_insert_epi32(v, d, 3);
}

// Eight columns: shifted 32-bit sums, lanes [0..3 | 4..7].
inline __m256i Cubic8(const uint8_t* row, const int32_t* offset, const int16_t* weights) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load4x4(row, offset)),
                                            Load4x4(row, offset + 4), 1);
  const __m256i wa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
  const __m256i wb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 16));
  // unpacklo holds columns 0, 1 | 4, 5 and unpackhi 2, 3 | 6, 7.
  const __m256i wlo = _mm256_permute2x128_si256(wa, wb, 0x20);
  const __m256i whi = _mm256_permute2x128_si256(wa, wb, 0x31);
  const __m256i mlo = _mm256_madd_epi16(_mm256_unpacklo_epi8(v, zero), wlo);
  const __m256i mhi = _mm256_madd_epi16(_mm256_unpackhi_epi8(v, zero), whi);
  return _mm256_srai_epi32(_mm256_hadd_epi32(mlo, mhi), 14);
}

inline void Pair32(__m256i a, __m256i b, __m256i wab, __m256i* s) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_unpacklo_epi8(a, b);
  const __m256i hi = _mm256_unpackhi_epi8(a, b);
  s[0] = _mm256_add_epi32(s[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), wab));
  s[1] = _mm256_add_epi32(s[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), wab));
  s[2] = _mm256_add_epi32(s[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), wab));
  s[3] = _mm256_add_epi32(s[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), wab));
}

// The in-lane unpacks and packs cancel out: lanes come back in column order.
inline __m256i Vertical32(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                          const uint8_t* r3, int i, __m256i w01, __m256i w23, __m128i shift) {
  __m256i s[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                  _mm256_setzero_si256()};
  Pair32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + i)),
         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + i)), w01, s);
  Pair32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r2 + i)),
         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r3 + i)), w23, s);
  const __m256i a = _mm256_packs_epi32(_mm256_sra_epi32(s[0], shift), _mm256_sra_epi32(s[1], shift));
  const __m256i b = _mm256_packs_epi32(_mm256_sra_epi32(s[2], shift), _mm256_sra_epi32(s[3], shift));
  return _mm256_packus_epi16(a, b);
}

inline int32_t PackWeights(int16_t lo, int16_t hi) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

}  // namespace

void ResampleRowH_AVX2(const uint8_t* row, const int32_t* offset, const int16_t* weights, int n,
                       uint8_t* out) {
  if (n < 32) {
    ResampleRowH_SSE2(row, offset, weights, n, out);
    return;
  }
  // 32 columns per step; the last step overlaps the one before it.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int i = 0;; i += 32) {
    if (i > n - 32) i = n - 32;
    const __m256i a = Cubic8(row, offset + i, weights + 4 * i);
    const __m256i b = Cubic8(row, offset + i + 8, weights + 4 * i + 32);
    const __m256i c = Cubic8(row, offset + i + 16, weights + 4 * i + 64);
    const __m256i d = Cubic8(row, offset + i + 24, weights + 4 * i + 96);
    // Lanes hold columns [a0-3 b0-3 c0-3 d0-3 | a4-7 b4-7 c4-7 d4-7].
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permutevar8x32_epi32(bytes, order));
    if (i == n - 32) break;
  }
}

void ResampleRowV_AVX2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                       const uint8_t* r3, const int16_t* w, int shift, int n, uint8_t* out) {
  if (n < 32) {
    ResampleRowV_SSE2(r0, r1, r2, r3, w, shift, n, out);
    return;
  }
  const __m256i w01 = _mm256_set1_epi32(PackWeights(w[0], w[1]));
  const __m256i w23 = _mm256_set1_epi32(PackWeights(w[2], w[3]));
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (int i = 0;; i += 32) {
    if (i > n - 32) i = n - 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        Vertical32(r0, r1, r2, r3, i, w01, w23, sh));
    if (i == n - 32) break;
  }
}

}  // namespace zc
