// Type 2 in 256-bit lanes: the three curves evaluated from their knots with
// in-register byte shuffles, so the whole pixel stays in vector registers.
#include <immintrin.h>
#include <cstdint>
#include <cstring>

#include "effects/blend_effects_avx2.h"
#include "effects/blend_effects_kernels.h"

namespace zc {
namespace fxk {

namespace {
inline __m256i OverlayMix50(__m256i t, __m256i m) { return avx2fx::Mix(t, 78, avx2fx::Overlay(t, m), 50); }
}  // namespace

void Type2Avx2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  // The fourth byte starts from A itself: the identity curve.
  const uint8_t* const knots[4] = {blend::kKnots2B, blend::kKnots2G, blend::kKnots2R, nullptr};
  const avx2fx::KnotCurves curves = avx2fx::MakeKnotCurves(knots);
  avx2fx::Run8(frame, masks, n, [&curves](uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*) {
    __m256i lo, hi;
    avx2fx::KnotEval(avx2fx::LoadU(f), curves, &lo, &hi);
    const __m256i a = avx2fx::LoadU(m0);
    const __m256i b = avx2fx::LoadU(m1);
    lo = OverlayMix50(OverlayMix50(lo, avx2fx::Lo(a)), avx2fx::Lo(b));
    hi = OverlayMix50(OverlayMix50(hi, avx2fx::Hi(a)), avx2fx::Hi(b));
    avx2fx::StoreU(f, _mm256_packus_epi16(lo, hi));
  });
}

}  // namespace fxk
}  // namespace zc
