// Types 2, 4 and 8 in 256-bit lanes (types 2 and 4 32 pixels per step, type
// 8 eight): the curves are evaluated from their knots with in-register byte
// shuffles, so the whole pixel stays in vector registers.
#include "frame/intrin.h"
#include <cstdint>

#include "effects/blend_effects_avx2.h"
#include "effects/blend_effects_kernels.h"

namespace zc {
namespace fxk {

namespace {

struct Type2Curves {
  __m256i k[3], d[3];
};

// 32 pixels: the bytes of each half grouped by channel and transposed, so
// that every channel is one vector and takes its curve with one shuffle per
// table (the fourth byte none); transposed back, then the two overlay mixes.
inline void Type2Step(uint8_t* f, const uint8_t* m0, const uint8_t* m1, const Type2Curves& c) {
  const __m256i group = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                         0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m256i v[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) v[j] = _mm256_shuffle_epi8(avx2fx::LoadU(f + 32 * j), group);
  avx2::Transpose4(v);
#pragma GCC unroll 3
  for (int ch = 0; ch < 3; ++ch) v[ch] = avx2::KnotCurveBytes(v[ch], c.k[ch], c.d[ch]);
  avx2::Transpose4(v);
  const __m256i w = avx2::MixWeights(78, 50);
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const __m256i t = _mm256_shuffle_epi8(v[j], group);
    const __m256i x = avx2::MixBytes(t, avx2::OverlayBytes(t, avx2fx::LoadU(m0 + 32 * j)), w);
    avx2fx::StoreU(f + 32 * j, avx2::MixBytes(x, avx2::OverlayBytes(x, avx2fx::LoadU(m1 + 32 * j)), w));
  }
}

}  // namespace

// The fourth byte starts from A itself (no curve).
void Type2Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const uint8_t* const knots[3] = {blend::kKnots2B, blend::kKnots2G, blend::kKnots2R};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots, 3);
  Type2Curves c;
  for (int ch = 0; ch < 3; ++ch) {
    c.k[ch] = curves.k[ch];
    c.d[ch] = curves.d[ch];
  }
  avx2fx::RunSteps<32>(frame, masks, n, [&c](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    Type2Step(f, m0, m1, c);
  });
}

// 32 pixels per step: step 1 (overlay of (32, 73, 170, 255) at 20/128) on the
// interleaved bytes, then the channels transposed apart for their curves
// (the fourth byte none), back, and the two screens on bytes.
void Type4Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const uint8_t* const knots[3] = {blend::kKnots4B, blend::kKnots4G, blend::kKnots4R};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots, 3);
  const __m256i group = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                         0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  avx2fx::RunSteps<32>(frame, masks, n, [&](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    const __m256i k = _mm256_set1_epi32(static_cast<int>(0xFFAA4920u));  // (32, 73, 170, 255)
    const __m256i w = avx2::MixWeights(108, 20);
    __m256i v[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const __m256i x = avx2fx::LoadU(f + 32 * j);
      v[j] = _mm256_shuffle_epi8(avx2::MixBytes(x, avx2::OverlayBytes(x, k), w), group);
    }
    avx2::Transpose4(v);
#pragma GCC unroll 3
    for (int ch = 0; ch < 3; ++ch) v[ch] = avx2::KnotCurveBytes(v[ch], curves.k[ch], curves.d[ch]);
    avx2::Transpose4(v);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const __m256i t = _mm256_shuffle_epi8(v[j], group);
      avx2fx::StoreU(f + 32 * j, avx2::ScreenBytes(avx2::ScreenBytes(t, avx2fx::LoadU(m0 + 32 * j)),
                                                   avx2fx::LoadU(m1 + 32 * j)));
    }
  });
}

// The curve raised to (171, 68, 0, 255), so the fourth byte becomes 255;
// then the multiply mix with mask 0 and the cap by mask 1.
void Type8Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  // One curve for all bytes: the fourth becomes 255 through the floor anyway.
  const uint8_t* const knots[1] = {blend::kKnots8};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots, 1);
  const __m256i w50 = avx2::Weight16(50), w78 = avx2::Weight16(78);
  avx2fx::Run8(frame, masks, n, [&](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    const __m256i floor = avx2::PixelConst16(171, 68, 0, 255);
    __m256i lo, hi;
    avx2fx::KnotEval(avx2fx::LoadU(f), curves, &lo, &hi);
    lo = avx2::Lighten16(lo, floor);
    hi = avx2::Lighten16(hi, floor);
    const __m256i a = avx2fx::LoadU(m0);
    const __m256i b = avx2fx::LoadU(m1);
    lo = avx2::Darken16(avx2::Mix16(avx2::Multiply16(avx2::WidenLo(a), lo), w50, lo, w78), avx2::WidenLo(b));
    hi = avx2::Darken16(avx2::Mix16(avx2::Multiply16(avx2::WidenHi(a), hi), w50, hi, w78), avx2::WidenHi(b));
    avx2fx::StoreU(f, _mm256_packus_epi16(lo, hi));
  });
}

}  // namespace fxk
}  // namespace zc
