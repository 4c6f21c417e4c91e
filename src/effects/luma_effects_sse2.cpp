// Vector forms of types 5 and 9: whole pixels in 16-bit lanes, four pixels
// per step, with the curve reads (and type 9's reciprocal reads) done per
// byte between the vector steps.  The MMX- and SSE-named variants give the
// same bytes as the SSE2-named ones, so they share their code.
#include "frame/intrin.h"

#include "effects/blend_effects.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blend_effects_simd.h"
#include "effects/blocks_sse2.h"
#include "effects/luma_effects.h"

namespace zc {

namespace {

using fxrun::kRunPixels;
using fxrun::LoadA;
using fxrun::LoadU;
using fxrun::StoreA;
using fxrun::StoreU;

// Steps 1 and 2 of type 5 on eight lanes: Mix(Multiply(m0, c), 83, c, 45),
// then the pull toward the luma with weights 69 and 59.
inline __m128i Type5Desaturated(__m128i c, __m128i m0) {
  const __m128i x = sse2::Mix16(sse2::Multiply16(m0, c), sse2::Const16(83), c, sse2::Const16(45));
  return sse2::Mix16(x, sse2::Const16(69), sse2::LumaPerPixel16(x), sse2::Const16(59));
}

void Run5(uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t* m2, int count) {
  alignas(16) uint8_t t[4 * kRunPixels];
  for (int p = 0; p < 4 * count; p += 16) {
    const __m128i v = LoadU(f + p);
    const __m128i a = LoadU(m0 + p);
    StoreA(t + p, sse2::Narrow(Type5Desaturated(sse2::WidenLo(v), sse2::WidenLo(a)),
                               Type5Desaturated(sse2::WidenHi(v), sse2::WidenHi(a))));
  }
  const uint8_t* c5 = luma::Curve5.data();
  fxrun::LookupRun(t, t, count, c5, c5, c5, nullptr);
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int p = 0; p < 4 * count; p += 16) {
    const __m128i v = LoadA(t + p);
    const __m128i b = LoadU(m1 + p);
    const __m128i c = LoadU(m2 + p);
    const __m128i lo = sse2::Screen16(sse2::Screen16(sse2::WidenLo(v), sse2::WidenLo(b)), sse2::WidenLo(c));
    const __m128i hi = sse2::Screen16(sse2::Screen16(sse2::WidenHi(v), sse2::WidenHi(b)), sse2::WidenHi(c));
    StoreU(f + p, _mm_or_si128(sse2::Narrow(lo, hi), fourth));
  }
}

// RecipTable entries for the colour bytes of two mask pixels (fourth lanes 0).
inline __m128i RecipLanes(const uint8_t* m) {
  const uint16_t* r = RecipTable.data();
  __m128i v = _mm_cvtsi32_si128(static_cast<int>(r[m[0]] | static_cast<uint32_t>(r[m[1]]) << 16));
  v = _mm_insert_epi16(v, r[m[2]], 2);
  v = _mm_insert_epi16(v, r[m[4]], 4);
  v = _mm_insert_epi16(v, r[m[5]], 5);
  return _mm_insert_epi16(v, r[m[6]], 6);
}

void Run9(uint8_t* f, const uint8_t* m0, const uint8_t* m1, const uint8_t*, int count) {
  alignas(16) uint8_t t[4 * kRunPixels];
  for (int p = 0; p < 4 * count; p += 16) {
    const __m128i v = LoadU(f + p);
    const __m128i a = LoadU(m0 + p);
    const __m128i lo = sse2::ColorBurn16(sse2::WidenLo(v), sse2::WidenLo(a), RecipLanes(m0 + p));
    const __m128i hi = sse2::ColorBurn16(sse2::WidenHi(v), sse2::WidenHi(a), RecipLanes(m0 + p + 8));
    StoreA(t + p, sse2::Narrow(lo, hi));
  }
  fxrun::LookupRun(t, t, count, luma::Curve9B.data(), luma::Curve9G.data(), luma::Curve9R.data(), nullptr);
  for (int p = 0; p < 4 * count; p += 16) {
    const __m128i v = LoadA(t + p);
    const __m128i b = LoadU(m1 + p);
    const __m128i lo = sse2::Screen16(sse2::WidenLo(b), sse2::LumaPerPixel16(sse2::WidenLo(v)));
    const __m128i hi = sse2::Screen16(sse2::WidenHi(b), sse2::LumaPerPixel16(sse2::WidenHi(v)));
    StoreU(f + p, sse2::Narrow(lo, hi));
  }
}

}  // namespace

namespace fxk {

void Type5Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  fxrun::RunPixels(frame, masks[0], masks[1], masks[2], n, Run5);
}
void Type9Sse2(uint8_t* frame, const uint8_t* const* masks, size_t n) {
  fxrun::RunPixels(frame, masks[0], masks[1], nullptr, n, Run9);
}

}  // namespace fxk

}  // namespace zc
