// Types 5 and 9 in 512-bit lanes, 64 pixels per step.  Type 5 stays on the
// interleaved bytes: its one curve is two two-register byte permutes and a
// select on the top bit, the luma two dot products per pixel.  Type 9 moves
// the channels apart into planes, takes the reciprocals as two byte tables
// (low and high byte) and its curves the same way, and spreads the luma back
// over each pixel for the screens.
#include "frame/intrin.h"
#include <cstdint>

#include "effects/blend_effects_kernels.h"
#include "effects/blocks.h"
#include "effects/blocks_avx512.h"
#include "effects/luma_effects.h"

namespace zc {
namespace fxk {

namespace {

using avx512::ByteTable;
using avx512::LoadU;
using avx512::Not;
using avx512::StoreU;

struct ByteTables {
  CurveTable lo, hi, inv5;
};

// RecipTable as its low and high bytes; type 5's curve inverted for the
// screens that follow it.
constexpr ByteTables MakeTables() {
  ByteTables t{};
  for (int i = 0; i < 256; ++i) {
    t.lo.v[i] = static_cast<uint8_t>(RecipTable[i] & 0xFF);
    t.hi.v[i] = static_cast<uint8_t>(RecipTable[i] >> 8);
    t.inv5.v[i] = static_cast<uint8_t>(255 - luma::Curve5[i]);
  }
  return t;
}

constexpr ByteTables kTables = MakeTables();

// ColorBurn(a, m) on 64 bytes from ia = 255 - a and the reciprocal's bytes:
// 255 - min(255, q) = subs(255, q), m = 0 (reciprocal 0, else at least 257)
// through min(., reciprocal).
inline __m512i BurnBytes(__m512i ia, __m512i rlo, __m512i rhi) {
  const __m512i z = _mm512_setzero_si512();
  const __m512i full = avx512::Words(255);
  const __m512i r0 = _mm512_unpacklo_epi8(rlo, rhi), r1 = _mm512_unpackhi_epi8(rlo, rhi);
  const __m512i q0 = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(z, ia), r0);
  const __m512i q1 = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(z, ia), r1);
  return _mm512_packus_epi16(_mm512_min_epu16(_mm512_subs_epu16(full, q0), r0),
                             _mm512_min_epu16(_mm512_subs_epu16(full, q1), r1));
}

}  // namespace

// Mix(Multiply(m0, c), 83, c, 45), the pull toward the luma (69 / 59), the
// curve, the two screens; the fourth byte 255.  The luma 29 B + 150 G + 76 R
// as two dot products of the pixel's bytes, (29, 75, 76, 0) and (0, 75, 0, 0),
// since a signed byte weight stops at 127.
void Type5Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const ByteTable curve = avx512::MakeByteTable(kTables.inv5.v);
  const __m512i w1 = _mm512_set1_epi32(29 | 75 << 8 | 76 << 16), w2 = _mm512_set1_epi32(75 << 8);
  alignas(64) uint8_t first[64];  // byte 0 of each pixel to all four
  for (int i = 0; i < 64; ++i) first[i] = static_cast<uint8_t>(i & 0x0C);
  const __m512i spread = _mm512_load_si512(first);
  const __m512i wMul = avx512::MixWeights(83, 45), wLuma = avx512::MixWeights(69, 59);
  const __m512i fourth = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  avx512::RunSteps<64>(frame, masks, n, [&](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t* m2) {
    // Each step over all four vectors before the next.
    __m512i s1[4], x[4];
    for (int j = 0; j < 4; ++j) {
      const __m512i c = LoadU(f + 64 * j);
      s1[j] = avx512::MixBytes(avx512::ProductBytes(LoadU(m0 + 64 * j), c), c, wMul);
    }
    for (int j = 0; j < 4; ++j) {
      const __m512i sum = _mm512_dpbusd_epi32(_mm512_dpbusd_epi32(_mm512_setzero_si512(), s1[j], w1), s1[j], w2);
      x[j] = _mm512_shuffle_epi8(_mm512_maskz_srli_epi32(0xFFFF, sum, 8), spread);
    }
    for (int j = 0; j < 4; ++j) x[j] = avx512::Lookup(avx512::MixBytes(s1[j], x[j], wLuma), curve);
    for (int j = 0; j < 4; ++j) x[j] = avx512::ProductBytes(x[j], Not(LoadU(m1 + 64 * j)));
    for (int j = 0; j < 4; ++j) {
      const __m512i ir = avx512::ProductBytes(x[j], Not(LoadU(m2 + 64 * j)));
      StoreU(f + 64 * j, _mm512_ternarylogic_epi32(ir, fourth, fourth, 0xCF));  // ~ir | fourth
    }
  });
}

// The fourth byte's burn and curve are not computed: its luma weight is 0;
// it becomes Screen(m1A, Y).  The luma as 29 B + 98 G plus 52 G + 76 R (each
// pair's weights sum to at most 128, so neither multiply-add saturates).
void Type9Avx512(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const ByteTable rlo = avx512::MakeByteTable(kTables.lo.v), rhi = avx512::MakeByteTable(kTables.hi.v);
  const ByteTable curve[3] = {avx512::MakeByteTable(luma::Curve9B.v), avx512::MakeByteTable(luma::Curve9G.v),
                              avx512::MakeByteTable(luma::Curve9R.v)};
  const avx512::PlaneShuffles sh = avx512::MakePlaneShuffles();
  __m512i spread[4];
  for (int j = 0; j < 4; ++j) {
    alignas(64) uint8_t idx[64];
    for (int i = 0; i < 64; ++i) idx[i] = static_cast<uint8_t>(16 * j + i / 4);
    spread[j] = _mm512_load_si512(idx);
  }
  const __m512i wbg = avx512::Words(29 | 98 << 8), wgr = avx512::Words(52 | 76 << 8);
  // The luma of a block (inverted, as a plane) beside the screens of the
  // block before.
  const auto lumas = [&](const uint8_t* f, const uint8_t* m0, const uint8_t*, const uint8_t*) {
    __m512i v[4], m[4];
    for (int j = 0; j < 4; ++j) {
      v[j] = LoadU(f + 64 * j);
      m[j] = LoadU(m0 + 64 * j);
    }
    const avx512::Planes fp = avx512::ToPlanes(v, sh);
    const avx512::Planes mp = avx512::ToPlanes(m, sh);
    __m512i t[3];
    for (int c = 0; c < 3; ++c)
      t[c] = avx512::Lookup(BurnBytes(Not(fp.c[c]), avx512::Lookup(mp.c[c], rlo), avx512::Lookup(mp.c[c], rhi)),
                            curve[c]);
    const __m512i ylo = _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(t[0], t[1]), wbg),
                                         _mm512_maddubs_epi16(_mm512_unpacklo_epi8(t[1], t[2]), wgr));
    const __m512i yhi = _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(t[0], t[1]), wbg),
                                         _mm512_maddubs_epi16(_mm512_unpackhi_epi8(t[1], t[2]), wgr));
    return Not(_mm512_packus_epi16(_mm512_srli_epi16(ylo, 8), _mm512_srli_epi16(yhi, 8)));
  };
  const auto screens = [&](__m512i iy, uint8_t* f, const uint8_t*, const uint8_t* m1, const uint8_t*) {
    for (int j = 0; j < 4; ++j) {
      const __m512i p = avx512::ProductBytes(Not(LoadU(m1 + 64 * j)), _mm512_maskz_permutexvar_epi8(~0ull, spread[j], iy));
      StoreU(f + 64 * j, Not(p));
    }
  };
  avx512::RunStagedSteps<64>(frame, masks, n, lumas, screens);
}

}  // namespace fxk
}  // namespace zc
