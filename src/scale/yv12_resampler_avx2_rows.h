// The horizontal 256-bit row machinery of the planar cubic resampler, shared
// by the AVX2 file and the 512-bit file (which runs the uniform blocks at
// 512 bits and everything else through these): blocks of 8 columns, 32 a
// step, the plain bytes.
//
// Internal linkage only (anonymous namespace); include from files compiled
// with AVX2 or more.
#ifndef ZC_SCALE_YV12_RESAMPLER_AVX2_ROWS_H
#define ZC_SCALE_YV12_RESAMPLER_AVX2_ROWS_H

#include "frame/intrin.h"

#include <cstdint>
#include <cstring>

#include "scale/yv12_resampler_kernels.h"

namespace zc {
namespace {

// Two 16-bit weights as one 32-bit word, lo in the low half (a multiply-add
// pair).
inline int32_t PackWeights(int16_t lo, int16_t hi) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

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

// Four uniform blocks (32 columns) from the windows at p, p + step, ...
template <bool kShared>
inline __m256i UniformStep4(const UniformBlock& u, const uint8_t* p, int step, int dB) {
  return PackBlocks(u.Apply(UniformWindows<kShared>(p, dB)), u.Apply(UniformWindows<kShared>(p + step, dB)),
                    u.Apply(UniformWindows<kShared>(p + 2 * step, dB)),
                    u.Apply(UniformWindows<kShared>(p + 3 * step, dB)));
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
                        UniformStep4<kShared>(u, p, step, dB));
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
                        UniformStep4<kShared>(u, pa, step, dB));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i),
                        UniformStep4<kShared>(u, pb, step, dB));
  }
  return i;
}

inline bool UniformShared(const ResampleHPlan* plan) {
  return plan->window[2 * plan->uniformFrom + 1] == plan->window[2 * plan->uniformFrom];
}

// wide2(rowA, rowB, plan, i, outA, outB) may take the uniform blocks from
// column i on first; it returns the first column it did not do.
template <class Wide2>
inline void RowH2With(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan,
                      uint8_t* outA, uint8_t* outB, Wide2 wide2) {
  const int n = plan->n;
  int i = 0;
  __m256i a, b;
  for (; i + 32 <= n && i / 8 < plan->uniformFrom; i += 32) {
    Cubic32Pair(rowA, rowB, plan, i / 8, &a, &b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), b);
  }
  if (i / 8 >= plan->uniformFrom && i + 32 <= n && i / 8 + 4 <= plan->uniformEnd) {
    i = wide2(rowA, rowB, plan, i, outA, outB);
    i = UniformShared(plan) ? UniformRun2<true>(rowA, rowB, plan, i, outA, outB)
                            : UniformRun2<false>(rowA, rowB, plan, i, outA, outB);
  }
  for (; i + 32 <= n; i += 32) {
    Cubic32Pair(rowA, rowB, plan, i / 8, &a, &b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outA + i), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(outB + i), b);
  }
  if (i < n) {
    // The plan is padded to whole steps: compute the last one aside (two
    // blocks where they hold the rest of the row).
    alignas(32) uint8_t tail[64];
    if (n - i <= 16) {
      const __m256i z = _mm256_setzero_si256();
      __m256i a1, b1;
      Cubic8Pair(rowA, rowB, plan, i / 8, &a, &b);
      Cubic8Pair(rowA, rowB, plan, i / 8 + 1, &a1, &b1);
      a = PackBlocks(a, a1, z, z);
      b = PackBlocks(b, b1, z, z);
    } else {
      Cubic32Pair(rowA, rowB, plan, i / 8, &a, &b);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail + 32), b);
    std::memcpy(outA + i, tail, static_cast<size_t>(n - i));
    std::memcpy(outB + i, tail + 32, static_cast<size_t>(n - i));
  }
}

// wide(row, plan, i, out) as wide2 for one row.
template <class Wide>
inline void RowHWith(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out, Wide wide) {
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
    i = wide(row, plan, i, out);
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
    // The plan is padded to whole steps: compute the last one aside (two
    // blocks where they hold the rest of the row).
    alignas(32) uint8_t tail[32];
    const __m256i z = _mm256_setzero_si256();
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail),
                       n - i <= 16 ? PackBlocks(Cubic8(row, plan, i / 8), Cubic8(row, plan, i / 8 + 1), z, z)
                                   : Cubic32(row, plan, i / 8));
    std::memcpy(out + i, tail, static_cast<size_t>(n - i));
  }
}

}  // namespace
}  // namespace zc

#endif
