// Vector form of type 10, four pixels per step: the colour pass in 32-bit
// lanes, then Overlay with mask 1 and Screen with mask 2 on whole pixels in
// 16-bit lanes; the fourth byte becomes 255.  The MMX-named variant gives the
// same bytes and shares the code.
#include "frame/intrin.h"

#include "effects/blend_effects.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blend_effects_simd.h"
#include "effects/blocks_sse2.h"
#include "effects/hue_effect.h"

namespace zc {

namespace {

using fxrun::LoadU;
using fxrun::StoreU;

// HsvToRgb(hs, 16 max(B, G, R)) for four pixels in 32-bit lanes, the fourth
// byte kept.  Every factor is below 2^15 for the map entries RgbToHsv
// produces, so the products come from the signed 16-bit multiply-add, and
// f C + (4096 - S) V is a single one.  S = 0 makes lo = mid = hi.
inline __m128i ColourPass4(__m128i px, __m128i hs) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i c4096 = _mm_set1_epi32(4096);
  const __m128i b = _mm_and_si128(px, byte);
  const __m128i g = _mm_and_si128(_mm_srli_epi32(px, 8), byte);
  const __m128i r = _mm_and_si128(_mm_srli_epi32(px, 16), byte);
  const __m128i hi = _mm_max_epi16(b, _mm_max_epi16(g, r));
  const __m128i v = _mm_slli_epi32(hi, 4);
  const __m128i h = _mm_and_si128(hs, _mm_set1_epi32(0xFFFF));
  const __m128i s = _mm_srli_epi32(hs, 16);
  const __m128i t = _mm_add_epi32(_mm_slli_epi32(h, 2), _mm_slli_epi32(h, 1));
  const __m128i sector = _mm_srli_epi32(t, 12);
  const __m128i d = _mm_sub_epi32(_mm_sub_epi32(t, _mm_slli_epi32(_mm_srli_epi32(sector, 1), 13)), c4096);
  const __m128i sign = _mm_srai_epi32(d, 31);
  const __m128i f = _mm_sub_epi32(c4096, _mm_sub_epi32(_mm_xor_si128(d, sign), sign));
  const __m128i chroma = _mm_srai_epi32(_mm_madd_epi16(v, s), 12);
  const __m128i ws = _mm_sub_epi32(c4096, s);
  const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(ws, v), 16);
  const __m128i sum = _mm_madd_epi16(_mm_or_si128(f, _mm_slli_epi32(ws, 16)), _mm_or_si128(chroma, _mm_slli_epi32(v, 16)));
  const __m128i mid = _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(sum, 12), _mm_set1_epi32(8)), 4);
  auto is = [&sector](int k) { return _mm_cmpeq_epi32(sector, _mm_set1_epi32(k)); };
  const __m128i e0 = is(0), e1 = is(1), e2 = is(2), e3 = is(3), e4 = is(4), e5 = is(5);
  auto pick = [&](__m128i hiSel, __m128i midSel) {
    const __m128i lm = _mm_or_si128(_mm_and_si128(midSel, mid), _mm_andnot_si128(midSel, lo));
    return _mm_or_si128(_mm_and_si128(hiSel, hi), _mm_andnot_si128(hiSel, lm));
  };
  // red: hi in sectors 0, 5; mid in 1, 4; lo in 2, 3 (green and blue likewise).
  const __m128i red = pick(_mm_or_si128(e0, e5), _mm_or_si128(e1, e4));
  const __m128i green = pick(_mm_or_si128(e1, e2), _mm_or_si128(e0, e3));
  const __m128i blue = pick(_mm_or_si128(e3, e4), _mm_or_si128(e2, e5));
  const __m128i fourth = _mm_andnot_si128(_mm_set1_epi32(0x00FFFFFF), px);
  return _mm_or_si128(_mm_or_si128(blue, _mm_slli_epi32(green, 8)), _mm_or_si128(_mm_slli_epi32(red, 16), fourth));
}

void Run10(uint8_t* f, const uint8_t* hs, const uint8_t* m1, const uint8_t* m2, int count) {
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int p = 0; p < 4 * count; p += 16) {
    const __m128i v = ColourPass4(LoadU(f + p), LoadU(hs + p));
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

}  // namespace zc
