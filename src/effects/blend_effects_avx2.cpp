// Types 2, 4 and 8 in 256-bit lanes, eight pixels per step: the curves are
// evaluated from their knots with in-register byte shuffles, so the whole
// pixel stays in vector registers.
#include <immintrin.h>
#include <cstdint>
#include <cstring>

#include "effects/blend_effects_avx2.h"
#include "effects/blend_effects_kernels.h"

namespace zc {
namespace fxk {

void Type2Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  // The fourth byte starts from A itself: the identity curve.
  const uint8_t* const knots[4] = {blend::kKnots2B, blend::kKnots2G, blend::kKnots2R, nullptr};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots, 4);
  avx2fx::Run8(frame, masks, n, [&curves](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    const __m256i w = avx2fx::Weights(78, 50);
    __m256i lo, hi;
    avx2fx::KnotEval(avx2fx::LoadU(f), curves, &lo, &hi);
    const __m256i t = _mm256_packus_epi16(lo, hi);
    const __m256i x = avx2fx::MixBytes(t, avx2fx::OverlayBytes(t, avx2fx::LoadU(m0)), w);
    avx2fx::StoreU(f, avx2fx::MixBytes(x, avx2fx::OverlayBytes(x, avx2fx::LoadU(m1)), w));
  });
}

// Step 1 (overlay of (32, 73, 170, 255) at 20/128) in lanes, then the curves
// (the fourth byte none), then the two screens.
void Type4Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  const uint8_t* const knots[4] = {blend::kKnots4B, blend::kKnots4G, blend::kKnots4R, nullptr};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots, 4);
  avx2fx::Run8(frame, masks, n, [&curves](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    const __m256i k = _mm256_set1_epi32(static_cast<int>(0xFFAA4920u));  // (32, 73, 170, 255)
    const __m256i x = avx2fx::LoadU(f);
    const __m256i s1 = avx2fx::MixBytes(x, avx2fx::OverlayBytes(x, k), avx2fx::Weights(108, 20));
    __m256i lo, hi;
    avx2fx::KnotEval(s1, curves, &lo, &hi);
    const __m256i a = avx2fx::LoadU(m0);
    const __m256i b = avx2fx::LoadU(m1);
    lo = avx2fx::Screen(avx2fx::Screen(lo, avx2fx::Lo(a)), avx2fx::Lo(b));
    hi = avx2fx::Screen(avx2fx::Screen(hi, avx2fx::Hi(a)), avx2fx::Hi(b));
    avx2fx::StoreU(f, _mm256_packus_epi16(lo, hi));
  });
}

// The curve raised to (171, 68, 0, 255), so the fourth byte becomes 255;
// then the multiply mix with mask 0 and the cap by mask 1.
void Type8Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  // One curve for all bytes: the fourth becomes 255 through the floor anyway.
  const uint8_t* const knots[1] = {blend::kKnots8};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots, 1);
  avx2fx::Run8(frame, masks, n, [&curves](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    const __m256i floor = avx2fx::Pixel16(171, 68, 0, 255);
    __m256i lo, hi;
    avx2fx::KnotEval(avx2fx::LoadU(f), curves, &lo, &hi);
    lo = _mm256_max_epi16(lo, floor);
    hi = _mm256_max_epi16(hi, floor);
    const __m256i a = avx2fx::LoadU(m0);
    const __m256i b = avx2fx::LoadU(m1);
    lo = _mm256_min_epi16(avx2fx::Mix(avx2fx::Multiply(avx2fx::Lo(a), lo), 50, lo, 78), avx2fx::Lo(b));
    hi = _mm256_min_epi16(avx2fx::Mix(avx2fx::Multiply(avx2fx::Hi(a), hi), 50, hi, 78), avx2fx::Hi(b));
    avx2fx::StoreU(f, _mm256_packus_epi16(lo, hi));
  });
}

}  // namespace fxk
}  // namespace zc
