// 256-bit row kernels of the planar cubic resampler (same bytes as the plain
// form: exact 32-bit sums, saturating packs as the clamp).
#include "frame/intrin.h"

#include <cstdint>
#include <cstring>

#include "scale/yv12_resampler_avx2_rows.h"
#include "scale/yv12_resampler_kernels.h"

namespace zc {
namespace {

// Computes output rows of a four-tap resampler 32 bytes at a time with AVX2. The horizontal entry
// points delegate to the shared row templates, while the vertical ones blend four source rows
// column by column. Each vertical step interleaves rows in pairs, widens the bytes to 16 bits,
// multiply-adds them with packed weight pairs, shifts the 32-bit sums and packs them back to
// bytes. One output row accumulates through Pair32, whereas two output rows share one Spread32
// result that Weigh32 weighs twice.
inline void Pair32(__m256i a, __m256i b, __m256i wab, __m256i* s) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_unpacklo_epi8(a, b);
  const __m256i hi = _mm256_unpackhi_epi8(a, b);
  s[0] = _mm256_add_epi32(s[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), wab));
  s[1] = _mm256_add_epi32(s[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), wab));
  s[2] = _mm256_add_epi32(s[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), wab));
  s[3] = _mm256_add_epi32(s[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), wab));
}

// The in-lane unpacks and packs cancel out: lanes come back in column order.
inline __m256i Vertical32(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                          const uint8_t* r3, int i, __m256i w01, __m256i w23, __m128i shift) {
  __m256i s[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                  _mm256_setzero_si256()};
  // Pair32 adds into s, so s must start at zero and the second call completes the four-tap sum.
  Pair32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + i)),
         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + i)), w01, s);
  Pair32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r2 + i)),
         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r3 + i)), w23, s);
  // The shift is arithmetic because negative weights can make a sum negative; a logical shift
  // would turn it into a large positive value and pack it as 255 instead of 0.
  const __m256i a = _mm256_packs_epi32(_mm256_sra_epi32(s[0], shift), _mm256_sra_epi32(s[1], shift));
  const __m256i b = _mm256_packs_epi32(_mm256_sra_epi32(s[2], shift), _mm256_sra_epi32(s[3], shift));
  // The two saturating packs clamp in turn: a shifted sum of 40000 becomes 32767 and then 255, and
  // -5 stays -5 and then becomes 0.
  return _mm256_packus_epi16(a, b);
}

// The byte pairs of rows (a, b) spread to 16-bit pairs, lanes in column
// order after the packs: columns 0-3|16-19, 4-7|20-23, 8-11|24-27, 12-15|28-31.
inline void Spread32(__m256i a, __m256i b, __m256i* z) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_unpacklo_epi8(a, b);
  const __m256i hi = _mm256_unpackhi_epi8(a, b);
  z[0] = _mm256_unpacklo_epi8(lo, zero);
  z[1] = _mm256_unpackhi_epi8(lo, zero);
  z[2] = _mm256_unpacklo_epi8(hi, zero);
  z[3] = _mm256_unpackhi_epi8(hi, zero);
}

// Leaves ab and cd unchanged, so one spread of the source rows serves several weight sets.
inline __m256i Weigh32(const __m256i* ab, const __m256i* cd, __m256i w01, __m256i w23,
                       __m128i shift) {
  // Written out: GCC at -O2 keeps a loop over these in memory.
  const __m256i s0 = _mm256_sra_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(ab[0], w01), _mm256_madd_epi16(cd[0], w23)), shift);
  const __m256i s1 = _mm256_sra_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(ab[1], w01), _mm256_madd_epi16(cd[1], w23)), shift);
  const __m256i s2 = _mm256_sra_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(ab[2], w01), _mm256_madd_epi16(cd[2], w23)), shift);
  const __m256i s3 = _mm256_sra_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(ab[3], w01), _mm256_madd_epi16(cd[3], w23)), shift);
  return _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
}

}  // namespace

// The callback returns i unchanged, claiming no columns, so RowH2With continues the uniform blocks
// with its own 256-bit loop.
void ResampleRowH2_AVX2(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan,
                        uint8_t* outA, uint8_t* outB) {
  RowH2With(rowA, rowB, plan, outA, outB,
            [](const uint8_t*, const uint8_t*, const ResampleHPlan*, int i, uint8_t*, uint8_t*) { return i; });
}

void ResampleRowH_AVX2(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out) {
  RowHWith(row, plan, out, [](const uint8_t*, const ResampleHPlan*, int i, uint8_t*) { return i; });
}

void ResampleRowV_AVX2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                       const uint8_t* r3, const int16_t* w, int shift, int n, uint8_t* out) {
  // Below 32 columns n - 32 is negative, and the last-step clamp would address bytes before the
  // rows.
  if (n < 32) {
    ResampleRowV_SSE2(r0, r1, r2, r3, w, shift, n, out);
    return;
  }
  // Each 32-bit lane holds w[0] low and w[1] high, matching the r0, r1 byte order of the unpack:
  // bytes 10 and 20 with weights 3 and 5 give 130.
  const __m256i w01 = _mm256_set1_epi32(PackWeights(w[0], w[1]));
  const __m256i w23 = _mm256_set1_epi32(PackWeights(w[2], w[3]));
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (int i = 0;; i += 32) {
    // The last step is pulled back to end exactly at n. For n = 70 the steps start at 0, 32 and
    // 38, so columns 38 to 63 are computed twice with equal results. This rereads the sources, so
    // out must not overlap them.
    if (i > n - 32) i = n - 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        Vertical32(r0, r1, r2, r3, i, w01, w23, sh));
    if (i == n - 32) break;
  }
}

void ResampleRowV2_AVX2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                        const uint8_t* r3, const int16_t* wa, const int16_t* wb, int shift,
                        int n, uint8_t* outA, uint8_t* outB) {
  if (n < 32) {
    ResampleRowV_SSE2(r0, r1, r2, r3, wa, shift, n, outA);
    ResampleRowV_SSE2(r0, r1, r2, r3, wb, shift, n, outB);
    return;
  }
  const __m256i a01 = _mm256_set1_epi32(PackWeights(wa[0], wa[1]));
  const __m256i a23 = _mm256_set1_epi32(PackWeights(wa[2], wa[3]));
  const __m256i b01 = _mm256_set1_epi32(PackWeights(wb[0], wb[1]));
  const __m256i b23 = _mm256_set1_epi32(PackWeights(wb[2], wb[3]));
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (int i = 0;; i += 32) {
    if (i > n - 32) i = n - 32;
    __m256i ab[4], cd[4];
    // Loading and widening happen once per step for both outputs; only the multiply-adds, shifts
    // and packs are repeated.
    Spread32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + i)),
             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + i)), ab);
    Spread32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r2 + i)),
             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r3 + i)), cd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), Weigh32(ab, cd, a01, a23, sh));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), Weigh32(ab, cd, b01, b23, sh));
    if (i == n - 32) break;
  }
}

}  // namespace zc
