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

// RecipTable[m] for the blue, green and red bytes of eight mask pixels, in
// the 16-bit lanes of the pixels' widened bytes (lo: pixels 0, 1 of each
// half, hi: pixels 2, 3); one division per channel.  m = 0 gives 0x80000000,
// whose low half is 0; the fourth lanes hold junk (luma weight 0).
inline void Recip9(__m256i m, __m256i* lo, __m256i* hi) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256 num = _mm256_set1_ps(65535.0f);
  auto recip = [&num](__m256i v) { return _mm256_cvttps_epi32(_mm256_div_ps(num, _mm256_cvtepi32_ps(v))); };
  const __m256i rb = recip(_mm256_and_si256(m, byte));
  const __m256i rg = recip(_mm256_and_si256(_mm256_srli_epi32(m, 8), byte));
  const __m256i rr = recip(_mm256_and_si256(_mm256_srli_epi32(m, 16), byte));
  const __m256i rbg = _mm256_blend_epi16(rb, _mm256_slli_epi32(rg, 16), 0xAA);
  *lo = _mm256_unpacklo_epi32(rbg, rr);
  *hi = _mm256_unpackhi_epi32(rbg, rr);
}

// ColorBurn on 32 bytes: 0 if m = 0, else 255 - min(255, ((255 - a) r) >> 8)
// = subs(255, q), with (255 - a) << 8 the inverted byte unpacked high.
inline __m256i Burn(__m256i a, __m256i m, __m256i rlo, __m256i rhi) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i ia = _mm256_xor_si256(a, _mm256_set1_epi8(-1));
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i lo = _mm256_subs_epu16(c255, _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, ia), rlo));
  const __m256i hi = _mm256_subs_epu16(c255, _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, ia), rhi));
  return _mm256_andnot_si256(_mm256_cmpeq_epi8(m, z), _mm256_packus_epi16(lo, hi));
}

// K[x >> 4] + ((D[x >> 4] (x & 15)) >> 4) on bytes: the products of the even
// and the odd bytes each from one multiply-add with the other byte zeroed
// (D <= 20, so D f <= 300 and the floor fits a byte).
inline __m256i KnotBytes(__m256i x, const avx2fx::KnotCurves& c) {
  const __m256i nib = _mm256_set1_epi8(15);
  const __m256i even = _mm256_set1_epi16(0x00FF);
  const __m256i idx = _mm256_and_si256(_mm256_srli_epi16(x, 4), nib);
  const __m256i f = _mm256_and_si256(x, nib);
  const __m256i d = avx2fx::PerPosition(c.d, c.count, idx);
  const __m256i pe = _mm256_maddubs_epi16(_mm256_and_si256(f, even), d);
  const __m256i po = _mm256_maddubs_epi16(_mm256_andnot_si256(even, f), d);
  const __m256i p = _mm256_or_si256(_mm256_srli_epi16(pe, 4), _mm256_andnot_si256(even, _mm256_slli_epi16(po, 4)));
  return _mm256_add_epi8(avx2fx::PerPosition(c.k, c.count, idx), p);
}

// Luma of each pixel's bytes, in the low byte of its 32-bit lane (the rest
// 0): 29 B + 98 G and 52 G + 76 R from two multiply-adds (each pair's
// weights sum to at most 128, so neither saturates), added as unsigned
// 16-bit sums (at most 65025).
inline __m256i LumaDwords(__m256i t) {
  const __m256i s1 = _mm256_maddubs_epi16(t, _mm256_set1_epi32(29 | 98 << 8));
  const __m256i s2 = _mm256_maddubs_epi16(_mm256_srli_epi32(t, 8), _mm256_set1_epi32(52 | 76 << 8));
  return _mm256_srli_epi16(_mm256_add_epi16(s1, s2), 8);
}

// Screen(b, Y) on 32 bytes with the pixel's Y from its dword: 255 minus the
// high half of ((255 - b) << 8) (255 - Y).
inline __m256i ScreenLuma(__m256i b, __m256i y) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i iy = _mm256_xor_si256(y, _mm256_set1_epi32(0xFF));
  const __m256i splo = _mm256_setr_epi8(0, -128, 0, -128, 0, -128, 0, -128, 4, -128, 4, -128, 4, -128, 4, -128,
                                        0, -128, 0, -128, 0, -128, 0, -128, 4, -128, 4, -128, 4, -128, 4, -128);
  const __m256i sphi = _mm256_add_epi8(splo, _mm256_set1_epi16(8));
  const __m256i ib = _mm256_xor_si256(b, ones);
  const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, ib), _mm256_shuffle_epi8(iy, splo));
  const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, ib), _mm256_shuffle_epi8(iy, sphi));
  return _mm256_xor_si256(_mm256_packus_epi16(lo, hi), ones);
}

}  // namespace

void Type9Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  // The fourth byte's burn and curve are not used: its luma weight is 0.
  const uint8_t* const knots[3] = {luma::kKnots9B, luma::kKnots9G, luma::kKnots9R};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots, 3);
  avx2fx::Run8(frame, masks, n, [&curves](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    const __m256i m = avx2fx::LoadU(m0);
    __m256i rlo, rhi;
    Recip9(m, &rlo, &rhi);
    const __m256i t = KnotBytes(Burn(avx2fx::LoadU(f), m, rlo, rhi), curves);
    avx2fx::StoreU(f, ScreenLuma(avx2fx::LoadU(m1), LumaDwords(t)));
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
