// 128-bit row kernels of the planar cubic resampler.  Products and sums are
// exact 32-bit values; the signed-then-unsigned saturating packs equal the
// clamp to 0 .. 255 of the plain form.
#include "frame/intrin.h"

#include <cstring>

#include "scale/yv12_resampler_kernels.h"
#include "scale/yv12_resampler_rows.h"

namespace zc {
namespace {

// Computes rows of four-tap cubic resampling and the source positions they rest on. Across a row,
// ResampleRowH_SSE2 hands Cubic16 to the shared row loop, and Cubic16 packs four Cubic4 results
// into sixteen bytes. Down the columns, two or four rows are interleaved into 16-bit pairs so that
// one multiply-add applies two taps at once. The vertical kernels work in blocks of sixteen and
// pass narrower rows to the C form. Nothing is kept between calls: plan, weights and shift all
// come from the caller.
inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// Columns 4g .. 4g + 3 of the plan: shifted 32-bit sums.
inline __m128i Cubic4(const uint8_t* row, const ResampleHPlan* plan, int g) {
  const __m128i zero = _mm_setzero_si128();
  // The plan has one byte offset for each output column, pointing at the first of its four taps,
  // so group g uses entries 4g to 4g + 3.
  const int32_t* offset = plan->offset + 4 * g;
  const __m128i v01 = _mm_unpacklo_epi32(Load4(row + offset[0]), Load4(row + offset[1]));
  const __m128i v23 = _mm_unpacklo_epi32(Load4(row + offset[2]), Load4(row + offset[3]));
  const __m128i v = _mm_unpacklo_epi64(v01, v23);
  // Words [c0 taps 0-3, c1 taps 0-3] and [c2, c3]; as 32-bit tap pairs.
  const __m128 lo = _mm_castsi128_ps(_mm_unpacklo_epi8(v, zero));
  const __m128 hi = _mm_castsi128_ps(_mm_unpackhi_epi8(v, zero));
  // Each 32-bit lane of lo and hi is a pair of taps. Lanes 0 and 2 of both give taps 0 and 1 of
  // columns c0 to c3, lanes 1 and 3 give taps 2 and 3. The casts to float only relabel the bits.
  const __m128i t01 = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i t23 = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  // One weight block serves two groups, eight columns. Words 0-15 are for taps 0 and 1, words
  // 16-31 for taps 2 and 3, with the odd group 8 words further in: g = 5 reads weights[2] at words
  // 8 and 24. The aligned loads need every such address on a 16-byte boundary.
  const int16_t* w = plan->weights[g >> 1] + 8 * (g & 1);
  const __m128i sum =
      _mm_add_epi32(_mm_madd_epi16(t01, _mm_load_si128(reinterpret_cast<const __m128i*>(w))),
                    _mm_madd_epi16(t23, _mm_load_si128(reinterpret_cast<const __m128i*>(w + 16))));
  // The shift is arithmetic, so a negative sum stays negative and the later packs turn it into 0
  // rather than a large value.
  return _mm_srai_epi32(sum, 14);
}

// Here g is the first of four consecutive groups, so g = 4 gives columns 16 to 31 in order.
inline __m128i Cubic16(const uint8_t* row, const ResampleHPlan* plan, int g) {
  const __m128i a = _mm_packs_epi32(Cubic4(row, plan, g), Cubic4(row, plan, g + 1));
  const __m128i b = _mm_packs_epi32(Cubic4(row, plan, g + 2), Cubic4(row, plan, g + 3));
  return _mm_packus_epi16(a, b);
}

// Eight columns of one pair of rows: a[i] wa + b[i] wb as 32-bit sums.
inline void Pair16(__m128i a, __m128i b, __m128i wab, __m128i* s) {
  const __m128i zero = _mm_setzero_si128();
  // Interleaving bytes and widening with zero puts a[i] and b[i] side by side as words, which is
  // the layout the multiply-add needs to form a[i] wa + b[i] wb in one lane.
  const __m128i lo = _mm_unpacklo_epi8(a, b);
  const __m128i hi = _mm_unpackhi_epi8(a, b);
  s[0] = _mm_add_epi32(s[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wab));
  s[1] = _mm_add_epi32(s[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wab));
  s[2] = _mm_add_epi32(s[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wab));
  s[3] = _mm_add_epi32(s[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wab));
}

// Makes output columns i to i + 15 and reads sixteen bytes at offset i from all four rows. w01
// carries the weight of r0 in its low words and of r1 in its high words; w23 does the same for r2
// and r3.
inline __m128i Vertical16(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                          const uint8_t* r3, int i, __m128i w01, __m128i w23, __m128i shift) {
  // Pair16 adds to what it finds, so the sums must start at zero.
  __m128i s[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                  _mm_setzero_si128()};
  Pair16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i)),
         _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i)), w01, s);
  Pair16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + i)),
         _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + i)), w23, s);
  const __m128i a = _mm_packs_epi32(_mm_sra_epi32(s[0], shift), _mm_sra_epi32(s[1], shift));
  const __m128i b = _mm_packs_epi32(_mm_sra_epi32(s[2], shift), _mm_sra_epi32(s[3], shift));
  return _mm_packus_epi16(a, b);
}

// Does the widening half of the vertical work on its own, so that the result can be weighed more
// than once. z[0] holds columns 0-3 as (a, b) word pairs, z[3] columns 12-15.
inline void Spread16(__m128i a, __m128i b, __m128i* z) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(a, b);
  const __m128i hi = _mm_unpackhi_epi8(a, b);
  z[0] = _mm_unpacklo_epi8(lo, zero);
  z[1] = _mm_unpackhi_epi8(lo, zero);
  z[2] = _mm_unpacklo_epi8(hi, zero);
  z[3] = _mm_unpackhi_epi8(hi, zero);
}

// The weighing half: same arithmetic as Vertical16, but it leaves ab and cd untouched so the
// caller can use them again with other weights.
inline __m128i Weigh16(const __m128i* ab, const __m128i* cd, __m128i w01, __m128i w23,
                       __m128i shift) {
  const __m128i s0 = _mm_sra_epi32(
      _mm_add_epi32(_mm_madd_epi16(ab[0], w01), _mm_madd_epi16(cd[0], w23)), shift);
  const __m128i s1 = _mm_sra_epi32(
      _mm_add_epi32(_mm_madd_epi16(ab[1], w01), _mm_madd_epi16(cd[1], w23)), shift);
  const __m128i s2 = _mm_sra_epi32(
      _mm_add_epi32(_mm_madd_epi16(ab[2], w01), _mm_madd_epi16(cd[2], w23)), shift);
  const __m128i s3 = _mm_sra_epi32(
      _mm_add_epi32(_mm_madd_epi16(ab[3], w01), _mm_madd_epi16(cd[3], w23)), shift);
  return _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
}

// Repeats w[0] in the low and w[1] in the high half of every lane. The uint16_t casts stop a
// negative weight from spreading its sign: {-1, 2} gives 0x0002FFFF, where plain widening would
// fill the high half with ones.
inline __m128i PairWeights(const int16_t* w) {
  return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(w[0]) |
                                             (static_cast<uint32_t>(static_cast<uint16_t>(w[1])) << 16)));
}

}  // namespace

// Returns how many entries it filled, a multiple of four: 8 for a dstSize of 10, 0 below 4.
// Entries from that index on are not written here.
int BuildResampleAxis_SSE2(float ratio, int dstSize, ResampleAxis* axis) {
  // i + 0.5 is exact in float for every i below 2^23.
  const __m128d r = _mm_set1_pd(static_cast<double>(ratio));
  const __m128d half = _mm_set1_pd(0.5), bias = _mm_set1_pd(0.0001);
  int i = 0;
  for (; i + 4 <= dstSize; i += 4) {
    const __m128d t01 = _mm_set_pd(i + 1.5, i + 0.5);
    const __m128d t23 = _mm_set_pd(i + 3.5, i + 2.5);
    // Pixel centres are mapped back as (i + 0.5) / ratio - 0.5. The small bias lifts results that
    // rounding left just under a whole number, which truncation would otherwise drop to the pixel
    // before.
    const __m128 s01 = _mm_cvtpd_ps(_mm_add_pd(_mm_sub_pd(_mm_div_pd(t01, r), half), bias));
    const __m128 s23 = _mm_cvtpd_ps(_mm_add_pd(_mm_sub_pd(_mm_div_pd(t23, r), half), bias));
    const __m128 sv = _mm_movelh_ps(s01, s23);
    // Truncates toward zero, so the fraction can be negative: ratio 2 and i = 0 give -0.2499,
    // hence position 0 and fraction -255, while i = 3 gives 1.2501, hence 1 and 256.
    const __m128i p = _mm_cvttps_epi32(sv);
    const __m128i f =
        _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(sv, _mm_cvtepi32_ps(p)), _mm_set1_ps(1024.0f)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(axis->pos + i), p);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(axis->frac + i), f);
  }
  return i;
}

void ResampleRowH_SSE2(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out) {
  resamplerows::RowH16(row, plan, out, [](const uint8_t* r, const ResampleHPlan* p, int g) { return Cubic16(r, p, g); });
}

void ResampleRowV_SSE2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                       const uint8_t* r3, const int16_t* w, int shift, int n, uint8_t* out) {
  // A row under 16 has no full block, and n - 16 below would be a negative index.
  if (n < 16) {
    ResampleRowV_C(r0, r1, r2, r3, w, shift, n, out);
    return;
  }
  const __m128i w01 = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(w[0]) |
                                                          (static_cast<uint32_t>(static_cast<uint16_t>(w[1])) << 16)));
  const __m128i w23 = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(w[2]) |
                                                          (static_cast<uint32_t>(static_cast<uint16_t>(w[3])) << 16)));
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (int i = 0;; i += 16) {
    // The last block is pulled back to end exactly at n. For n = 40 the blocks start at 0, 16 and
    // 24, so columns 24-31 are computed twice; out must therefore not overlap the source rows.
    if (i > n - 16) i = n - 16;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Vertical16(r0, r1, r2, r3, i, w01, w23, sh));
    if (i == n - 16) break;
  }
}

// Makes two output rows from the same four source rows with two weight sets and one shift, loading
// and widening the pixels once per block.
void ResampleRowV2_SSE2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                        const uint8_t* r3, const int16_t* wa, const int16_t* wb, int shift,
                        int n, uint8_t* outA, uint8_t* outB) {
  if (n < 16) {
    ResampleRowV_C(r0, r1, r2, r3, wa, shift, n, outA);
    ResampleRowV_C(r0, r1, r2, r3, wb, shift, n, outB);
    return;
  }
  const __m128i a01 = PairWeights(wa), a23 = PairWeights(wa + 2);
  const __m128i b01 = PairWeights(wb), b23 = PairWeights(wb + 2);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (int i = 0;; i += 16) {
    if (i > n - 16) i = n - 16;
    __m128i ab[4], cd[4];
    Spread16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i)), ab);
    Spread16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + i)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + i)), cd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + i), Weigh16(ab, cd, a01, a23, sh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + i), Weigh16(ab, cd, b01, b23, sh));
    if (i == n - 16) break;
  }
}

}  // namespace zc
