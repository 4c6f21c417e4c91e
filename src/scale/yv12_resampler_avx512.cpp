// 512-bit row kernels of the planar cubic resampler (same bytes as the plain
// form: exact 32-bit sums, saturating packs as the clamp).
//
// Vertical: 64 columns a step, the second tap pair added by the dot-product
// instruction.  Horizontal: the uniform blocks of a plan (equal selections
// and weights, windows a fixed step apart) 16 columns to a register: one
// masked load of the bytes two blocks read, two byte permutations into the
// tap pairs, one multiply-add and one dot product.  Everything else takes
// the 256-bit blocks.
#include "frame/intrin.h"

#include <cstdint>

#include "scale/yv12_resampler_avx2_rows.h"
#include "scale/yv12_resampler_kernels.h"

namespace zc {
namespace {

// The byte pairs of rows (a, b) spread to 16-bit pairs; the in-lane unpacks
// here and the packs of Weigh64 cancel out, so lanes come back in column order.
inline void Spread64(__m512i a, __m512i b, __m512i* z) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lo = _mm512_unpacklo_epi8(a, b);
  const __m512i hi = _mm512_unpackhi_epi8(a, b);
  z[0] = _mm512_unpacklo_epi8(lo, zero);
  z[1] = _mm512_unpackhi_epi8(lo, zero);
  z[2] = _mm512_unpacklo_epi8(hi, zero);
  z[3] = _mm512_unpackhi_epi8(hi, zero);
}

inline __m512i Weigh1(__m512i ab, __m512i cd, __m512i w01, __m512i w23, __m128i shift) {
  return _mm512_sra_epi32(_mm512_dpwssd_epi32(_mm512_madd_epi16(ab, w01), cd, w23), shift);
}

inline __m512i Weigh64(const __m512i* ab, const __m512i* cd, __m512i w01, __m512i w23,
                       __m128i shift) {
  const __m512i s0 = Weigh1(ab[0], cd[0], w01, w23, shift);
  const __m512i s1 = Weigh1(ab[1], cd[1], w01, w23, shift);
  const __m512i s2 = Weigh1(ab[2], cd[2], w01, w23, shift);
  const __m512i s3 = Weigh1(ab[3], cd[3], w01, w23, shift);
  return _mm512_packus_epi16(_mm512_packs_epi32(s0, s1), _mm512_packs_epi32(s2, s3));
}

inline __m512i Load64(const uint8_t* p) { return _mm512_loadu_si512(p); }

// The selections and weights of a plan's uniform block, widened to two
// blocks (16 columns; dword lane L is column L of the pair): the tap bytes of
// both come from the `span` bytes at the first block's window.
struct Uniform16 {
  __m512i idx01, idx23, w01, w23;
  __mmask64 load;
  int step;
  bool ok;

  explicit Uniform16(const ResampleHPlan* plan) {
    const int from = plan->uniformFrom;
    step = plan->uniformStep;
    const int dB = plan->window[2 * from + 1] - plan->window[2 * from];
    const int span = step + dB + 16;
    ok = step >= 0 && dB >= 0 && span <= 64;
    if (!ok) return;
    // Every byte a block reads lies in its two 16-byte windows, all inside
    // the row, so the load stops at the second block's last window byte.
    load = span == 64 ? ~static_cast<__mmask64>(0) : (static_cast<__mmask64>(1) << span) - 1;
    // The 256-bit selections are [A | B] per tap pair, A relative to the
    // first window and B to the second (dB further): widened to
    // [A | B | A | B] and moved to the pair's first window.
    const uint8_t* sel = plan->shuffle[from];
    const char s1 = static_cast<char>(dB), s2 = static_cast<char>(step),
               s3 = static_cast<char>(step + dB);
    const __m512i base = _mm512_set_epi8(
        s3, s3, s3, s3, s3, s3, s3, s3, s3, s3, s3, s3, s3, s3, s3, s3, s2, s2, s2, s2, s2, s2, s2, s2, s2,
        s2, s2, s2, s2, s2, s2, s2, s1, s1, s1, s1, s1, s1, s1, s1, s1, s1, s1, s1, s1, s1, s1, s1, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    idx01 = _mm512_add_epi8(
        _mm512_broadcast_i64x4(_mm256_load_si256(reinterpret_cast<const __m256i*>(sel))), base);
    idx23 = _mm512_add_epi8(
        _mm512_broadcast_i64x4(_mm256_load_si256(reinterpret_cast<const __m256i*>(sel + 32))), base);
    const int16_t* w = plan->weights[from];
    w01 = _mm512_broadcast_i64x4(_mm256_load_si256(reinterpret_cast<const __m256i*>(w)));
    w23 = _mm512_broadcast_i64x4(_mm256_load_si256(reinterpret_cast<const __m256i*>(w + 16)));
  }

  // 16 shifted sums from the pair's bytes at p.  The selections' odd bytes
  // are zeroed: the high bytes of the tap words.
  __m512i Apply(const uint8_t* p) const {
    const __mmask64 even = 0x5555555555555555ull;
    const __m512i v = _mm512_maskz_loadu_epi8(load, p);
    const __m512i t01 = _mm512_maskz_permutexvar_epi8(even, idx01, v);
    const __m512i t23 = _mm512_maskz_permutexvar_epi8(even, idx23, v);
    return _mm512_srai_epi32(_mm512_dpwssd_epi32(_mm512_madd_epi16(t01, w01), t23, w23), 14);
  }
};

// Four registers of sums (columns 16q ..) as 64 bytes in column order: the
// packs leave lane l holding columns 4l .. 4l + 3 of each register in turn.
inline __m512i Pack64(__m512i a, __m512i b, __m512i c, __m512i d) {
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm512_permutexvar_epi32(
      order, _mm512_packus_epi16(_mm512_packs_epi32(a, b), _mm512_packs_epi32(c, d)));
}

inline __m512i Uniform64(const Uniform16& u, const uint8_t* p) {
  const int s = 2 * u.step;
  return Pack64(u.Apply(p), u.Apply(p + s), u.Apply(p + 2 * s), u.Apply(p + 3 * s));
}

// Half a step (32 columns) from p.
inline __m256i Uniform32(const Uniform16& u, const uint8_t* p) {
  const __m512i zero = _mm512_setzero_si512();
  return _mm512_castsi512_si256(Pack64(u.Apply(p), u.Apply(p + 2 * u.step), zero, zero));
}

// Whether a store at `out` is half a cache line in: a half step first then
// lines up the whole steps that follow.
inline bool HalfLineFirst(const uint8_t* out) {
  return (reinterpret_cast<uintptr_t>(out) & 63) == 32;
}

// Columns i .. of the uniform run, 64 a step (with half steps to line up the
// stores and to end the run); returns the first column not done (i where the
// blocks are too far apart for one load).
int UniformRun64(const uint8_t* row, const ResampleHPlan* plan, int i, uint8_t* out) {
  const Uniform16 u(plan);
  if (!u.ok) return i;
  const int from = plan->uniformFrom, end = plan->uniformEnd, n = plan->n;
  const intptr_t at = plan->window[2 * from] + static_cast<intptr_t>(u.step) * (i / 8 - from);
  const uint8_t* p = row + at;
  if (HalfLineFirst(out + i) && i + 32 <= n && i / 8 + 4 <= end) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Uniform32(u, p));
    i += 32;
    p += 4 * u.step;
  }
  for (; i + 64 <= n && i / 8 + 8 <= end; i += 64, p += 8 * u.step)
    _mm512_storeu_si512(out + i, Uniform64(u, p));
  if (i + 32 <= n && i / 8 + 4 <= end) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Uniform32(u, p));
    i += 32;
  }
  return i;
}

int UniformRun64Pair(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan, int i,
                     uint8_t* outA, uint8_t* outB) {
  const Uniform16 u(plan);
  if (!u.ok) return i;
  const int from = plan->uniformFrom, end = plan->uniformEnd, n = plan->n;
  const intptr_t at = plan->window[2 * from] + static_cast<intptr_t>(u.step) * (i / 8 - from);
  const uint8_t* pa = rowA + at;
  const uint8_t* pb = rowB + at;
  if (HalfLineFirst(outA + i) && i + 32 <= n && i / 8 + 4 <= end) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), Uniform32(u, pa));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), Uniform32(u, pb));
    i += 32;
    pa += 4 * u.step;
    pb += 4 * u.step;
  }
  for (; i + 64 <= n && i / 8 + 8 <= end; i += 64, pa += 8 * u.step, pb += 8 * u.step) {
    _mm512_storeu_si512(outA + i, Uniform64(u, pa));
    _mm512_storeu_si512(outB + i, Uniform64(u, pb));
  }
  if (i + 32 <= n && i / 8 + 4 <= end) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), Uniform32(u, pa));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), Uniform32(u, pb));
    i += 32;
  }
  return i;
}

}  // namespace

void ResampleRowH_AVX512(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out) {
  RowHWith(row, plan, out, UniformRun64);
}

void ResampleRowH2_AVX512(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan,
                          uint8_t* outA, uint8_t* outB) {
  RowH2With(rowA, rowB, plan, outA, outB, UniformRun64Pair);
}

namespace {

// kOuts output rows from the same four source rows, 64 columns a step (the
// last step moved back to end at column n; n >= 64).
template <int kOuts>
void RowsV64(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3,
             const int16_t* const* w, int shift, int n, uint8_t* const* out) {
  __m512i w01[kOuts], w23[kOuts];
  for (int k = 0; k < kOuts; ++k) {
    w01[k] = _mm512_set1_epi32(PackWeights(w[k][0], w[k][1]));
    w23[k] = _mm512_set1_epi32(PackWeights(w[k][2], w[k][3]));
  }
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (int i = 0;; i += 64) {
    if (i > n - 64) i = n - 64;
    __m512i ab[4], cd[4];
    Spread64(Load64(r0 + i), Load64(r1 + i), ab);
    Spread64(Load64(r2 + i), Load64(r3 + i), cd);
    for (int k = 0; k < kOuts; ++k) _mm512_storeu_si512(out[k] + i, Weigh64(ab, cd, w01[k], w23[k], sh));
    if (i == n - 64) break;
  }
}

}  // namespace

void ResampleRowV_AVX512(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                         const uint8_t* r3, const int16_t* w, int shift, int n, uint8_t* out) {
  if (n < 64) {
    ResampleRowV_AVX2(r0, r1, r2, r3, w, shift, n, out);
    return;
  }
  const int16_t* const ws[1] = {w};
  uint8_t* const outs[1] = {out};
  RowsV64<1>(r0, r1, r2, r3, ws, shift, n, outs);
}

void ResampleRowV2_AVX512(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                          const uint8_t* r3, const int16_t* wa, const int16_t* wb, int shift,
                          int n, uint8_t* outA, uint8_t* outB) {
  if (n < 64) {
    ResampleRowV2_AVX2(r0, r1, r2, r3, wa, wb, shift, n, outA, outB);
    return;
  }
  const int16_t* const ws[2] = {wa, wb};
  uint8_t* const outs[2] = {outA, outB};
  RowsV64<2>(r0, r1, r2, r3, ws, shift, n, outs);
}

}  // namespace zc
