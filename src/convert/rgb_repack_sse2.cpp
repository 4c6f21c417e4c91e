// 16-bit and 24-bit RGB -> RGB32, SSE2 kernels; the remaining pixels go
// through the plain kernel (every level gives the same bytes).
#include "frame/intrin.h"

#include <cstdint>

#include "convert/rgb24_sse2.h"
#include "convert/rgb_repack_kernels.h"

namespace zc {
namespace {

using sse2::Expand12;

inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <bool k565>
void Sse2Words(const uint16_t* src, uint8_t* dst, intptr_t count) {
  intptr_t i = 0;
  // The mask covers 16-bit lanes, so it also clears the high byte, leaving room there for green
  // (beside blue) and for the zero fourth byte (beside red).
  const __m128i m248 = _mm_set1_epi16(0xF8);
  for (; i + 8 <= count; i += 8) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Low byte blue, high byte green; then red with a zero fourth byte.
    const __m128i b = _mm_and_si128(_mm_slli_epi16(w, 3), m248);
    // Green goes straight to the high byte: 0x07E0 << 5 is 0xFC00, and 0x03E0 << 6 is 0xF800.
    const __m128i g = k565 ? _mm_and_si128(_mm_slli_epi16(w, 5), _mm_set1_epi16(static_cast<int16_t>(0xFC00)))
                           : _mm_and_si128(_mm_slli_epi16(w, 6), _mm_set1_epi16(static_cast<int16_t>(0xF800)));
    const __m128i r = _mm_and_si128(k565 ? _mm_srli_epi16(w, 8) : _mm_srli_epi16(w, 7), m248);
    const __m128i bg = _mm_or_si128(b, g);
    // Interleaving the words gives B, G, R, 0 in memory, pixels 0-3 here and 4-7 below. The 5-6-5
    // word 0xF800 has bg 0 and r 0x00F8, so its bytes are 0, 0, 248, 0.
    Store16(dst + 4 * i, _mm_unpacklo_epi16(bg, r));
    Store16(dst + 4 * i + 16, _mm_unpackhi_epi16(bg, r));
  }
  if (i < count) (k565 ? kRgbRepackPlain.rgb565 : kRgbRepackPlain.rgb555)(src + i, dst + 4 * i, count - i);
}

void Sse2Rgb24(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  // Each step reads exactly 24 bytes, two loads of 12, so it stays within the row.
  for (; x + 8 <= width; x += 8) {
    const uint8_t* s = src + 3 * static_cast<intptr_t>(x);
    uint8_t* d = dst + 4 * static_cast<intptr_t>(x);
    // Expand12 leaves a byte of a neighbouring pixel in the fourth place; the OR turns it into 255
    // whatever it was.
    Store16(d, _mm_or_si128(Expand12(s), alpha));
    Store16(d + 16, _mm_or_si128(Expand12(s + 12), alpha));
  }
  if (x < width) {
    kRgbRepackPlain.rgb24(src + 3 * static_cast<intptr_t>(x), dst + 4 * static_cast<intptr_t>(x),
                          width - x);
  }
}

}  // namespace

const RgbRepackKernels kRgbRepackSse2 = {SimdLevel::kSse2, &Sse2Words<false>, &Sse2Words<true>,
                                         &Sse2Rgb24};

}  // namespace zc
