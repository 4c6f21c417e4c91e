// 128-bit row kernel of the planar cubic resampler with byte shuffles: the
// taps of four columns come from one 16-byte window of the row (same bytes
// as the plain form).
#include "frame/intrin.h"

#include <cstdint>
#include <cstring>

#include "scale/yv12_resampler_kernels.h"
#include "scale/yv12_resampler_rows.h"

namespace zc {
namespace {

// Computes four columns of a horizontal cubic row at a time, picking the taps with byte shuffles,
// and packs four such groups into sixteen clamped bytes for the shared row loop. The plan
// supplies, per block of eight columns, either ready windows and shuffle masks or just the column
// offsets to gather from.
inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// Columns 4g .. 4g + 3: shifted 32-bit sums.
inline __m128i Cubic4(const uint8_t* row, const ResampleHPlan* plan, int g) {
  // b is the block of eight columns, h its lower or upper half.
  const int b = g >> 1, h = g & 1;
  __m128i t01, t23;
  // The first window entry decides for both halves: when it is negative, the taps are gathered
  // column by column instead.
  if (plan->window[2 * b] >= 0) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + plan->window[2 * b + h]));
    // The masks of a block fill 64 bytes: taps 0 and 1 for each half, then taps 2 and 3 from byte
    // 32. They are loaded aligned.
    t01 = _mm_shuffle_epi8(
        v, _mm_load_si128(reinterpret_cast<const __m128i*>(plan->shuffle[b] + 16 * h)));
    t23 = _mm_shuffle_epi8(
        v, _mm_load_si128(reinterpret_cast<const __m128i*>(plan->shuffle[b] + 32 + 16 * h)));
  } else {
    const int32_t* offset = plan->offset + 4 * g;
    const __m128i v = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(Load4(row + offset[0]), Load4(row + offset[1])),
        _mm_unpacklo_epi32(Load4(row + offset[2]), Load4(row + offset[3])));
    // An index of -1 writes a zero byte, so the shuffle selects tap pairs and widens them to words
    // in one step.
    t01 = _mm_shuffle_epi8(v, _mm_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1));
    t23 = _mm_shuffle_epi8(v, _mm_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1));
  }
  const int16_t* w = plan->weights[b] + 8 * h;
  const __m128i sum =
      _mm_add_epi32(_mm_madd_epi16(t01, _mm_load_si128(reinterpret_cast<const __m128i*>(w))),
                    _mm_madd_epi16(t23, _mm_load_si128(reinterpret_cast<const __m128i*>(w + 16))));
  return _mm_srai_epi32(sum, 14);
}

inline __m128i Cubic16(const uint8_t* row, const ResampleHPlan* plan, int g) {
  const __m128i a = _mm_packs_epi32(Cubic4(row, plan, g), Cubic4(row, plan, g + 1));
  const __m128i b = _mm_packs_epi32(Cubic4(row, plan, g + 2), Cubic4(row, plan, g + 3));
  return _mm_packus_epi16(a, b);
}

}  // namespace

void ResampleRowH_SSSE3(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out) {
  resamplerows::RowH16(row, plan, out, [](const uint8_t* r, const ResampleHPlan* p, int g) { return Cubic16(r, p, g); });
}

}  // namespace zc
