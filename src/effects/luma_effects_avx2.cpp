// Types 5 and 9 in 256-bit lanes, eight pixels per step.  Type 5's curve is
// read from sixteen in-register table rows; type 9's curves are evaluated
// from their knots with byte shuffles.  Type 9's reciprocal floor(65535 / m)
// comes from a single-precision division: the quotient lies below 2^16,
// where the rounding error (at most 2^-9) is smaller than the distance (at
// least 1/m) of a non-integer quotient from the next integer, so truncation
// gives the exact floor.
#include <immintrin.h>
#include <cstdint>
#include <cstring>

#include "effects/blend_effects_avx2.h"
#include "effects/blend_effects_kernels.h"

namespace zc {
namespace fxk {

namespace {

// floor(65535 / m) for eight 32-bit lanes; m = 0 gives 0x80000000, which the
// unsigned pack turns into 0 (and the burn masks out).
inline __m256i Recip32(__m256i m) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(65535.0f), _mm256_cvtepi32_ps(m)));
}

// The reciprocals of sixteen 16-bit lanes, in the same lanes.
inline __m256i Recip16(__m256i m) {
  const __m256i z = _mm256_setzero_si256();
  return _mm256_packus_epi32(Recip32(_mm256_unpacklo_epi16(m, z)), Recip32(_mm256_unpackhi_epi16(m, z)));
}

// ColorBurn on 32 bytes: 0 if m = 0, else 255 - min(255, ((255 - a) r) >> 8)
// with r = floor(65535 / m).  (255 - a) << 8 is the inverted byte unpacked
// into the high half.
inline __m256i Burn(__m256i a, __m256i m, __m256i rlo, __m256i rhi) {
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i z = _mm256_setzero_si256();
  const __m256i ia = _mm256_xor_si256(a, ones);
  const __m256i qlo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, ia), rlo);
  const __m256i qhi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, ia), rhi);
  const __m256i cap = _mm256_set1_epi16(255);
  const __m256i v = _mm256_xor_si256(
      _mm256_packus_epi16(_mm256_min_epu16(qlo, cap), _mm256_min_epu16(qhi, cap)), ones);
  return _mm256_andnot_si256(_mm256_cmpeq_epi8(m, z), v);
}

}  // namespace

void Type9Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  // The fourth byte's burn and curve are not used: its luma weight is 0.
  const uint8_t* const knots[3] = {luma::kKnots9B, luma::kKnots9G, luma::kKnots9R};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots, 3);
  avx2fx::Run8(frame, masks, n, [&curves](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    const __m256i x = avx2fx::LoadU(f);
    const __m256i m = avx2fx::LoadU(m0);
    const __m256i burnt = Burn(x, m, Recip16(avx2fx::Lo(m)), Recip16(avx2fx::Hi(m)));
    __m256i lo, hi;
    avx2fx::KnotEval(burnt, curves, &lo, &hi);
    const __m256i b = avx2fx::LoadU(m1);
    lo = avx2fx::Screen(avx2fx::Lo(b), avx2fx::LumaPerPixel(lo));
    hi = avx2fx::Screen(avx2fx::Hi(b), avx2fx::LumaPerPixel(hi));
    avx2fx::StoreU(f, _mm256_packus_epi16(lo, hi));
  });
}

// Mix(Multiply(m0, c), 83, c, 45), the pull toward the luma (69 / 59), the
// curve, the two screens; the fourth byte 255.
void Type5Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const avx2fx::ByteTable curve = avx2fx::MakeByteTable(luma::kCurve5Data);
  avx2fx::Run8(frame, masks, n, [&curve](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t* m2) {
    const __m256i x = avx2fx::LoadU(f);
    const __m256i a = avx2fx::LoadU(m0);
    auto desaturated = [](__m256i c, __m256i m) {
      const __m256i s1 = avx2fx::Mix(avx2fx::Multiply(m, c), 83, c, 45);
      return avx2fx::Mix(s1, 69, avx2fx::LumaPerPixel(s1), 59);
    };
    const __m256i d = _mm256_packus_epi16(desaturated(avx2fx::Lo(x), avx2fx::Lo(a)),
                                          desaturated(avx2fx::Hi(x), avx2fx::Hi(a)));
    const __m256i t = avx2fx::Lookup256(d, curve);
    const __m256i b = avx2fx::LoadU(m1);
    const __m256i c = avx2fx::LoadU(m2);
    const __m256i lo = avx2fx::Screen(avx2fx::Screen(avx2fx::Lo(t), avx2fx::Lo(b)), avx2fx::Lo(c));
    const __m256i hi = avx2fx::Screen(avx2fx::Screen(avx2fx::Hi(t), avx2fx::Hi(b)), avx2fx::Hi(c));
    avx2fx::StoreU(f, _mm256_or_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
  });
}

}  // namespace fxk
}  // namespace zc
