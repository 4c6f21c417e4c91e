// Type 9 in 256-bit lanes.  The reciprocal floor(65535 / m) comes from a
// single-precision division: the quotient lies below 2^16, where the rounding
// error (at most 2^-9) is smaller than the distance 1/m from any integer of a
// quotient that is not itself an integer, so truncation gives the exact floor.
// The curves are evaluated from their knots with in-register byte shuffles.
#include <immintrin.h>
#include <cstdint>
#include <cstring>

#include "effects/blend_effects_avx2.h"
#include "effects/blend_effects_kernels.h"

namespace zc {
namespace fxk {

namespace {

inline __m256i RecipOf8(__m128i bytes8) {
  const __m256 q = _mm256_div_ps(_mm256_set1_ps(65535.0f), _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes8)));
  return _mm256_cvttps_epi32(q);  // m = 0 gives 0x80000000, packed to 0 below
}

// floor(65535 / m) as 16-bit lanes in the order of unpacklo / unpackhi of m.
inline void Recip16(__m256i m, __m256i* lo, __m256i* hi) {
  const __m128i m0 = _mm256_castsi256_si128(m);
  const __m128i m1 = _mm256_extracti128_si256(m, 1);
  const __m256i a = _mm256_packus_epi32(RecipOf8(m0), RecipOf8(m1));
  const __m256i b = _mm256_packus_epi32(RecipOf8(_mm_srli_si128(m0, 8)), RecipOf8(_mm_srli_si128(m1, 8)));
  *lo = _mm256_permute4x64_epi64(a, _MM_SHUFFLE(3, 1, 2, 0));
  *hi = _mm256_permute4x64_epi64(b, _MM_SHUFFLE(3, 1, 2, 0));
}

// 0 if m = 0, else 255 - min(255, ((255 - a) recip) >> 8).
inline __m256i Burn(__m256i a, __m256i m, __m256i recip) {
  const __m256i q = _mm256_mulhi_epu16(_mm256_slli_epi16(avx2fx::Inv(a), 8), recip);
  const __m256i v = avx2fx::Inv(_mm256_min_epu16(q, avx2fx::C16(255)));
  return _mm256_andnot_si256(_mm256_cmpeq_epi16(m, _mm256_setzero_si256()), v);
}

}  // namespace

void Type9Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const uint8_t* const knots[4] = {luma::kKnots9B, luma::kKnots9G, luma::kKnots9R, nullptr};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots);
  avx2fx::Run8(frame, masks, n, [&curves](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    const __m256i x = avx2fx::LoadU(f);
    const __m256i m = avx2fx::LoadU(m0);
    __m256i rlo, rhi;
    Recip16(m, &rlo, &rhi);
    const __m256i burnt = _mm256_packus_epi16(Burn(avx2fx::Lo(x), avx2fx::Lo(m), rlo),
                                              Burn(avx2fx::Hi(x), avx2fx::Hi(m), rhi));
    __m256i lo, hi;
    avx2fx::KnotEval(burnt, curves, &lo, &hi);
    const __m256i b = avx2fx::LoadU(m1);
    lo = avx2fx::Screen(avx2fx::Lo(b), avx2fx::LumaPerPixel(lo));
    hi = avx2fx::Screen(avx2fx::Hi(b), avx2fx::LumaPerPixel(hi));
    avx2fx::StoreU(f, _mm256_packus_epi16(lo, hi));
  });
}

}  // namespace fxk
}  // namespace zc
