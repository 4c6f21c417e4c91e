// Vector form of type 10's blends: the colour pass runs pixel by pixel as in
// the plain function, then Overlay with mask 1 and Screen with mask 2 on whole
// pixels in 16-bit lanes, four pixels per step; the fourth byte becomes 255.
// The MMX-named variant gives the same bytes and shares the code.
#include <emmintrin.h>

#include "effects/blend_effects.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blend_effects_simd.h"
#include "effects/blocks_sse2.h"
#include "effects/hue_effect.h"

namespace zc {

namespace {

using fxrun::kRunPixels;
using fxrun::LoadA;
using fxrun::LoadU;
using fxrun::StoreU;

void Run10(uint8_t* f, const uint8_t* hs, const uint8_t* m1, const uint8_t* m2, int count) {
  alignas(16) uint8_t t[4 * kRunPixels];
  hue::ColourPass(t, f, hs, count);
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int p = 0; p < 4 * count; p += 16) {
    const __m128i v = LoadA(t + p);
    const __m128i b = LoadU(m1 + p);
    const __m128i c = LoadU(m2 + p);
    const __m128i lo = sse2::Screen16(sse2::Overlay16(sse2::WidenLo(v), sse2::WidenLo(b)), sse2::WidenLo(c));
    const __m128i hi = sse2::Screen16(sse2::Overlay16(sse2::WidenHi(v), sse2::WidenHi(b)), sse2::WidenHi(c));
    StoreU(f + p, _mm_or_si128(sse2::Narrow(lo, hi), fourth));
  }
}

}  // namespace

namespace fxk {

void Type10Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  fxrun::RunPixels(frame, masks[0], masks[1], masks[2], n, Run10);
}

}  // namespace fxk

void Effect10_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunSelected(10, frame, width, height, planes, 3);
}
void Effect10_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunSelected(10, frame, width, height, planes, 3);
}

}  // namespace zc
