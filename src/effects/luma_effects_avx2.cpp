// Types 5 and 9 in 256-bit lanes.  Type 5 takes eight pixels per step and
// reads its curve from sixteen in-register table rows; type 9 takes 32 with
// the colour channels apart and evaluates its curves from their knots with
// byte shuffles.  Type 9's reciprocal floor(65535 / m) comes from the exact
// single-precision division form.
#include "frame/intrin.h"
#include <cstdint>

#include "effects/blend_effects_avx2.h"
#include "effects/blend_effects_kernels.h"

namespace zc {
namespace fxk {

namespace {

// Type 9 works on 32 pixels (four vectors v0..v3) per step with the colour
// channels apart: channel c of the step is one byte vector whose half h holds
// pixels 4h..4h+3 of v0, then of v1, v2, v3, so every mask vector finds its
// pixels' luma in its own half.

struct Type9Consts {
  __m256i k[3], d[3];   // knots and steps of the blue, green, red curves
  __m256i sel[3][2];    // byte c of a vector's pixels (half h: 4h..4h+3) into the high bytes of 16-bit lanes 0..3 / 4..7
  __m256i spread[4][2]; // a vector's pixels 0, 1 / 2, 3 (per half) from the luma bytes, each over four 16-bit lanes
};

inline __m256i ShuffleMask(const char (&half)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(half)));
}

inline Type9Consts MakeType9Consts() {
  Type9Consts t;
  const uint8_t* const knots[3] = {luma::kKnots9B, luma::kKnots9G, luma::kKnots9R};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots, 3);
  const char z = -128;
  for (int c = 0; c < 3; ++c) {
    t.k[c] = curves.k[c];
    t.d[c] = curves.d[c];
    for (int w = 0; w < 2; ++w) {
      char s[16];
      for (int i = 0; i < 16; ++i) {
        const int p = i / 2 - 4 * w;
        s[i] = (i & 1) && p >= 0 && p < 4 ? static_cast<char>(4 * p + c) : z;
      }
      t.sel[c][w] = ShuffleMask(s);
    }
  }
  for (int j = 0; j < 4; ++j)
    for (int w = 0; w < 2; ++w) {
      char s[16];
      for (int i = 0; i < 16; ++i) s[i] = (i & 1) ? z : static_cast<char>(4 * j + 2 * w + i / 8);
      t.spread[j][w] = ShuffleMask(s);
    }
  return t;
}

// 32 pixels: the burn in 16-bit lanes with RecipTable[m] from one division
// per channel and vector, 255 - min(255, q) = subs(255, q) and the m = 0
// case through min(., r) (r = 0 there, r >= 257 elsewhere); the knot curve
// on bytes, the products of the even and the odd bytes each from one
// multiply-add with the other byte zeroed (steps <= 20, so D f <= 300 and
// its floor fits a byte); the luma as 29 B + 98 G plus 52 G + 76 R (each
// pair's weights sum to at most 128, so neither multiply-add saturates);
// Screen(m1, Y) as 255 minus the high half of ((255 - m1) << 8) (255 - Y).
inline void Type9Step(uint8_t* f, const uint8_t* m0, const uint8_t* m1, const Type9Consts& k) {
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  __m256i ia[4], m[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    ia[j] = _mm256_xor_si256(avx2fx::LoadU(f + 32 * j), ones);
    m[j] = avx2fx::LoadU(m0 + 32 * j);
  }
  __m256i t[3];
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) {
    __m256i r[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) r[j] = avx2::RecipDiv32(_mm256_and_si256(c ? _mm256_srli_epi32(m[j], 8 * c) : m[j], byte));
    const __m256i r01 = _mm256_packus_epi32(r[0], r[1]), r23 = _mm256_packus_epi32(r[2], r[3]);
    const __m256i a01 = _mm256_or_si256(_mm256_shuffle_epi8(ia[0], k.sel[c][0]), _mm256_shuffle_epi8(ia[1], k.sel[c][1]));
    const __m256i a23 = _mm256_or_si256(_mm256_shuffle_epi8(ia[2], k.sel[c][0]), _mm256_shuffle_epi8(ia[3], k.sel[c][1]));
    const __m256i b01 = avx2::ColorBurnShifted16(a01, r01);
    const __m256i b23 = avx2::ColorBurnShifted16(a23, r23);
    t[c] = avx2::KnotCurveBytes(_mm256_packus_epi16(b01, b23), k.k[c], k.d[c]);
  }
  const __m256i wbg = _mm256_set1_epi16(29 | 98 << 8), wgr = _mm256_set1_epi16(52 | 76 << 8);
  const __m256i ylo = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(t[0], t[1]), wbg),
                                       _mm256_maddubs_epi16(_mm256_unpacklo_epi8(t[1], t[2]), wgr));
  const __m256i yhi = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(t[0], t[1]), wbg),
                                       _mm256_maddubs_epi16(_mm256_unpackhi_epi8(t[1], t[2]), wgr));
  const __m256i iy = _mm256_xor_si256(_mm256_packus_epi16(_mm256_srli_epi16(ylo, 8), _mm256_srli_epi16(yhi, 8)), ones);
  const __m256i z = _mm256_setzero_si256();
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const __m256i ib = _mm256_xor_si256(avx2fx::LoadU(m1 + 32 * j), ones);
    const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, ib), _mm256_shuffle_epi8(iy, k.spread[j][0]));
    const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, ib), _mm256_shuffle_epi8(iy, k.spread[j][1]));
    avx2fx::StoreU(f + 32 * j, _mm256_xor_si256(_mm256_packus_epi16(lo, hi), ones));
  }
}

}  // namespace

// The fourth byte's burn and curve are not computed: its luma weight is 0.
void Type9Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const Type9Consts k = MakeType9Consts();
  avx2fx::RunSteps<32>(frame, masks, n, [&k](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    Type9Step(f, m0, m1, k);
  });
}

// Mix(Multiply(m0, c), 83, c, 45), the pull toward the luma (69 / 59), the
// curve, the two screens; the fourth byte 255.
void Type5Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const avx2::ByteTable curve = avx2::MakeByteTable(luma::kCurve5Data);
  const __m256i w83 = avx2::Weight16(83), w45 = avx2::Weight16(45), w69 = avx2::Weight16(69),
                w59 = avx2::Weight16(59);
  avx2fx::Run8(frame, masks, n, [&](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t* m2) {
    const __m256i x = avx2fx::LoadU(f);
    const __m256i a = avx2fx::LoadU(m0);
    auto desaturated = [&](__m256i c, __m256i m) {
      const __m256i s1 = avx2::Mix16(avx2::Multiply16(m, c), w83, c, w45);
      return avx2::Mix16(s1, w69, avx2::LumaPerPixel16(s1), w59);
    };
    const __m256i d = _mm256_packus_epi16(desaturated(avx2::WidenLo(x), avx2::WidenLo(a)),
                                          desaturated(avx2::WidenHi(x), avx2::WidenHi(a)));
    const __m256i t = avx2::LookupBytes(d, curve);
    const __m256i b = avx2fx::LoadU(m1);
    const __m256i c = avx2fx::LoadU(m2);
    avx2fx::StoreU(f, _mm256_or_si256(avx2::ScreenBytes(avx2::ScreenBytes(t, b), c),
                                      _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
  });
}

}  // namespace fxk
}  // namespace zc
