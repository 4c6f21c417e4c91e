// 256-bit row kernels of the planar cubic resampler (same bytes as the plain
// form: exact 32-bit sums, saturating packs as the clamp).
#include "frame/intrin.h"

#include <cstdint>
#include <cstring>

#include "scale/yv12_resampler_kernels.h"

namespace zc {
namespace {

inline __m128i Load4x4(const uint8_t* row, const int32_t* offset) {
  int32_t a, b, c, d;
  std::memcpy(&a, row + offset[0], 4);
  std::memcpy(&b, row + offset[1], 4);
  std::memcpy(&c, row + offset[2], 4);
  std::memcpy(&d, row + offset[3], 4);
  __m128i v = _mm_cvtsi32_si128(a);
  v = _mm_insert_epi32(v, b, 1);
  v = _mm_insert_epi32(v, c, 2);
  return _mm_insert_epi32(v, d, 3);
}

// Block b (columns 8b .. 8b + 7): shifted 32-bit sums, lanes [0..3 | 4..7].
// The taps of each group of 4 columns come either from one 16-byte window
// of the row or from four scattered loads; a byte shuffle spreads them into
// the tap pairs of the weight layout.
inline __m256i Cubic8Sum(__m256i lo, __m256i hi, const ResampleHPlan* plan, int b) {
  const __m256i* w = reinterpret_cast<const __m256i*>(plan->weights[b]);
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(lo, _mm256_load_si256(w)),
                                       _mm256_madd_epi16(hi, _mm256_load_si256(w + 1)));
  return _mm256_srai_epi32(sum, 14);
}

inline __m256i Cubic8Window(const uint8_t* row, const ResampleHPlan* plan, int b) {
  const __m256i v = _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + plan->window[2 * b]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + plan->window[2 * b + 1])), 1);
  const __m256i* sel = reinterpret_cast<const __m256i*>(plan->shuffle[b]);
  return Cubic8Sum(_mm256_shuffle_epi8(v, _mm256_load_si256(sel)),
                   _mm256_shuffle_epi8(v, _mm256_load_si256(sel + 1)), plan, b);
}

inline __m256i Cubic8Shared(const uint8_t* row, const ResampleHPlan* plan, int b) {
  const __m256i v = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + plan->window[2 * b])));
  const __m256i* sel = reinterpret_cast<const __m256i*>(plan->shuffle[b]);
  return Cubic8Sum(_mm256_shuffle_epi8(v, _mm256_load_si256(sel)),
                   _mm256_shuffle_epi8(v, _mm256_load_si256(sel + 1)), plan, b);
}

inline __m256i Cubic8Scattered(const uint8_t* row, const ResampleHPlan* plan, int b) {
  const int32_t* offset = plan->offset + 8 * b;
  const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load4x4(row, offset)),
                                            Load4x4(row, offset + 4), 1);
  const __m256i selLo = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13,
                                         -1, 0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1,
                                         13, -1);
  const __m256i selHi = _mm256_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1,
                                         15, -1, 2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1,
                                         14, -1, 15, -1);
  return Cubic8Sum(_mm256_shuffle_epi8(v, selLo), _mm256_shuffle_epi8(v, selHi), plan, b);
}

inline __m256i Cubic8(const uint8_t* row, const ResampleHPlan* plan, int b) {
  return plan->window[2 * b] >= 0 ? Cubic8Window(row, plan, b) : Cubic8Scattered(row, plan, b);
}

// Packs four blocks of sums; the lanes hold [b0 0-3, b1 0-3, b2 0-3, b3 0-3 |
// the 4-7s], so a dword permutation restores column order.
inline __m256i PackBlocks(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  return _mm256_permutevar8x32_epi32(
      _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d)), order);
}

// 32 columns from block b on, in column order.
inline __m256i Cubic32(const uint8_t* row, const ResampleHPlan* plan, int b) {
  return PackBlocks(Cubic8(row, plan, b), Cubic8(row, plan, b + 1), Cubic8(row, plan, b + 2),
                    Cubic8(row, plan, b + 3));
}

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
  Pair32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + i)),
         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + i)), w01, s);
  Pair32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r2 + i)),
         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r3 + i)), w23, s);
  const __m256i a = _mm256_packs_epi32(_mm256_sra_epi32(s[0], shift), _mm256_sra_epi32(s[1], shift));
  const __m256i b = _mm256_packs_epi32(_mm256_sra_epi32(s[2], shift), _mm256_sra_epi32(s[3], shift));
  return _mm256_packus_epi16(a, b);
}

inline int32_t PackWeights(int16_t lo, int16_t hi) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

}  // namespace

namespace {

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

namespace {

// Block b of two rows with one set of selections and weights.
inline void Cubic8Pair(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan, int b,
                       __m256i* outA, __m256i* outB) {
  const int wa = plan->window[2 * b];
  if (wa < 0) {
    *outA = Cubic8Scattered(rowA, plan, b);
    *outB = Cubic8Scattered(rowB, plan, b);
    return;
  }
  const int wb = plan->window[2 * b + 1];
  const __m256i* sel = reinterpret_cast<const __m256i*>(plan->shuffle[b]);
  const __m256i* w = reinterpret_cast<const __m256i*>(plan->weights[b]);
  const __m256i s0 = _mm256_load_si256(sel), s1 = _mm256_load_si256(sel + 1);
  const __m256i w0 = _mm256_load_si256(w), w1 = _mm256_load_si256(w + 1);
  __m256i va, vb;
  if (wa == wb) {
    va = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA + wa)));
    vb = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowB + wa)));
  } else {
    va = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA + wa))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA + wb)), 1);
    vb = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rowB + wa))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowB + wb)), 1);
  }
  *outA = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(va, s0), w0),
                                             _mm256_madd_epi16(_mm256_shuffle_epi8(va, s1), w1)),
                            14);
  *outB = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(vb, s0), w0),
                                             _mm256_madd_epi16(_mm256_shuffle_epi8(vb, s1), w1)),
                            14);
}

inline void Cubic32Pair(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan,
                        int b, __m256i* outA, __m256i* outB) {
  __m256i a0, a1, a2, a3, b0, b1, b2, b3;
  Cubic8Pair(rowA, rowB, plan, b, &a0, &b0);
  Cubic8Pair(rowA, rowB, plan, b + 1, &a1, &b1);
  Cubic8Pair(rowA, rowB, plan, b + 2, &a2, &b2);
  Cubic8Pair(rowA, rowB, plan, b + 3, &a3, &b3);
  *outA = PackBlocks(a0, a1, a2, a3);
  *outB = PackBlocks(b0, b1, b2, b3);
}

}  // namespace

namespace {

// Selections and weights of the uniform blocks, held in registers.
struct UniformBlock {
  __m256i s0, s1, w0, w1;
  explicit UniformBlock(const ResampleHPlan* plan) {
    const __m256i* sel = reinterpret_cast<const __m256i*>(plan->shuffle[plan->uniformFrom]);
    const __m256i* wt = reinterpret_cast<const __m256i*>(plan->weights[plan->uniformFrom]);
    s0 = _mm256_load_si256(sel);
    s1 = _mm256_load_si256(sel + 1);
    w0 = _mm256_load_si256(wt);
    w1 = _mm256_load_si256(wt + 1);
  }
  __m256i Apply(__m256i v) const {
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, s0), w0),
                                              _mm256_madd_epi16(_mm256_shuffle_epi8(v, s1), w1)),
                             14);
  }
};

// The windows of a uniform block at p: one shared, or the second dB on.
template <bool kShared>
inline __m256i UniformWindows(const uint8_t* p, int dB) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (kShared) return _mm256_broadcastsi128_si256(a);
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(a), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + dB)), 1);
}

// Columns i .. of the uniform run, 32 a step, loads walking from the
// window of block i / 8.  Returns the first column not done.
template <bool kShared>
int UniformRun(const uint8_t* row, const ResampleHPlan* plan, int i, uint8_t* out) {
  const UniformBlock u(plan);
  const int from = plan->uniformFrom, end = plan->uniformEnd, n = plan->n;
  const int step = plan->uniformStep;
  const int dB = plan->window[2 * from + 1] - plan->window[2 * from];
  const uint8_t* p = row + plan->window[2 * from] + step * (i / 8 - from);
  for (; i + 32 <= n && i / 8 + 4 <= end; i += 32, p += 4 * step) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        PackBlocks(u.Apply(UniformWindows<kShared>(p, dB)),
                                   u.Apply(UniformWindows<kShared>(p + step, dB)),
                                   u.Apply(UniformWindows<kShared>(p + 2 * step, dB)),
                                   u.Apply(UniformWindows<kShared>(p + 3 * step, dB))));
  }
  return i;
}

// The same for two rows.
template <bool kShared>
int UniformRun2(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan, int i,
                uint8_t* outA, uint8_t* outB) {
  const UniformBlock u(plan);
  const int from = plan->uniformFrom, end = plan->uniformEnd, n = plan->n;
  const int step = plan->uniformStep;
  const int dB = plan->window[2 * from + 1] - plan->window[2 * from];
  const intptr_t at = plan->window[2 * from] + static_cast<intptr_t>(step) * (i / 8 - from);
  const uint8_t* pa = rowA + at;
  const uint8_t* pb = rowB + at;
  for (; i + 32 <= n && i / 8 + 4 <= end; i += 32, pa += 4 * step, pb += 4 * step) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i),
                        PackBlocks(u.Apply(UniformWindows<kShared>(pa, dB)),
                                   u.Apply(UniformWindows<kShared>(pa + step, dB)),
                                   u.Apply(UniformWindows<kShared>(pa + 2 * step, dB)),
                                   u.Apply(UniformWindows<kShared>(pa + 3 * step, dB))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i),
                        PackBlocks(u.Apply(UniformWindows<kShared>(pb, dB)),
                                   u.Apply(UniformWindows<kShared>(pb + step, dB)),
                                   u.Apply(UniformWindows<kShared>(pb + 2 * step, dB)),
                                   u.Apply(UniformWindows<kShared>(pb + 3 * step, dB))));
  }
  return i;
}

inline bool UniformShared(const ResampleHPlan* plan) {
  return plan->window[2 * plan->uniformFrom + 1] == plan->window[2 * plan->uniformFrom];
}

}  // namespace

void ResampleRowH2_AVX2(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan,
                        uint8_t* outA, uint8_t* outB) {
  const int n = plan->n;
  int i = 0;
  __m256i a, b;
  for (; i + 32 <= n && i / 8 < plan->uniformFrom; i += 32) {
    Cubic32Pair(rowA, rowB, plan, i / 8, &a, &b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), b);
  }
  if (i / 8 >= plan->uniformFrom && i + 32 <= n && i / 8 + 4 <= plan->uniformEnd) {
    i = UniformShared(plan) ? UniformRun2<true>(rowA, rowB, plan, i, outA, outB)
                            : UniformRun2<false>(rowA, rowB, plan, i, outA, outB);
  }
  for (; i + 32 <= n; i += 32) {
    Cubic32Pair(rowA, rowB, plan, i / 8, &a, &b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), b);
  }
  if (i < n) {
    alignas(32) uint8_t tail[64];
    Cubic32Pair(rowA, rowB, plan, i / 8, &a, &b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail + 32), b);
    std::memcpy(outA + i, tail, static_cast<size_t>(n - i));
    std::memcpy(outB + i, tail + 32, static_cast<size_t>(n - i));
  }
}

// Runs of 32 columns by the cheapest path each run allows: shared windows,
// two windows, either with the selections and weights kept in registers
// where the blocks are uniform, then scattered loads.
void ResampleRowH_AVX2(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out) {
  const int n = plan->n;
  const int shared = plan->sharedBlocks, windowed = plan->windowBlocks;
  const int uniform = plan->uniformFrom, uniformEnd = plan->uniformEnd;
  auto store = [&](int i, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  };
  int i = 0;
  for (; i + 32 <= n && i / 8 + 4 <= shared && i / 8 < uniform; i += 32) {
    const int b = i / 8;
    store(i, PackBlocks(Cubic8Shared(row, plan, b), Cubic8Shared(row, plan, b + 1),
                        Cubic8Shared(row, plan, b + 2), Cubic8Shared(row, plan, b + 3)));
  }
  for (; i + 32 <= n && i / 8 + 4 <= windowed && i / 8 < uniform; i += 32) {
    const int b = i / 8;
    store(i, PackBlocks(Cubic8Window(row, plan, b), Cubic8Window(row, plan, b + 1),
                        Cubic8Window(row, plan, b + 2), Cubic8Window(row, plan, b + 3)));
  }
  if (i / 8 >= uniform && i + 32 <= n && i / 8 + 4 <= uniformEnd) {
    i = UniformShared(plan) ? UniformRun<true>(row, plan, i, out)
                            : UniformRun<false>(row, plan, i, out);
  }
  for (; i + 32 <= n && i / 8 + 4 <= windowed; i += 32) {
    const int b = i / 8;
    store(i, PackBlocks(Cubic8Window(row, plan, b), Cubic8Window(row, plan, b + 1),
                        Cubic8Window(row, plan, b + 2), Cubic8Window(row, plan, b + 3)));
  }
  for (; i + 32 <= n; i += 32) store(i, Cubic32(row, plan, i / 8));
  if (i < n) {
    // The plan is padded to whole steps: compute the last one aside.
    alignas(32) uint8_t tail[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail), Cubic32(row, plan, i / 8));
    std::memcpy(out + i, tail, static_cast<size_t>(n - i));
  }
}

void ResampleRowV_AVX2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                       const uint8_t* r3, const int16_t* w, int shift, int n, uint8_t* out) {
  if (n < 32) {
    ResampleRowV_SSE2(r0, r1, r2, r3, w, shift, n, out);
    return;
  }
  const __m256i w01 = _mm256_set1_epi32(PackWeights(w[0], w[1]));
  const __m256i w23 = _mm256_set1_epi32(PackWeights(w[2], w[3]));
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (int i = 0;; i += 32) {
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
