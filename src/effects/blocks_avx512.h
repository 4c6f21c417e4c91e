// 512-bit forms of the per-channel operations of blocks.h, on 64 bytes at a
// time, and the step runner of the 512-bit effect kernels.  Included by
// *_avx512.cpp files only (built with the 512-bit flags); everything has
// internal linkage, so no copy of it can stand in for code of another file.
#ifndef ZC_EFFECTS_BLOCKS_AVX512_H
#define ZC_EFFECTS_BLOCKS_AVX512_H

#include "frame/intrin.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effects/run_steps.h"

namespace zc {
namespace avx512 {

static inline __m512i LoadU(const uint8_t* p) { return _mm512_loadu_si512(p); }
static inline void StoreU(uint8_t* p, __m512i v) { _mm512_storeu_si512(p, v); }
static inline __m512i Bytes(int v) { return _mm512_set1_epi8(static_cast<char>(v)); }
static inline __m512i Words(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
static inline __m512i Not(__m512i v) { return _mm512_ternarylogic_epi32(v, v, v, 0x55); }
// ~a & b.  (GCC 12 warns on the intrinsics that start from an undefined
// vector, andnot and the unmasked 128-bit-lane shuffle among them; these
// forms avoid them, and the kernels take the zero-masked forms of the
// others that do.)
static inline __m512i AndNot(__m512i a, __m512i b) { return _mm512_ternarylogic_epi32(a, b, b, 0x0C); }
// 128-bit lanes of a and b by an immediate as _mm512_shuffle_i64x2.
template <int kImm>
static inline __m512i ShuffleLanes(__m512i a, __m512i b) {
  return _mm512_mask_shuffle_i64x2(a, 0xFF, a, b, kImm);
}

// A 256-entry byte table in four registers of 64 entries.
struct ByteTable {
  __m512i q[4];
};

static inline ByteTable MakeByteTable(const uint8_t* t) {
  ByteTable b;
  for (int i = 0; i < 4; ++i) b.q[i] = _mm512_loadu_si512(t + 64 * i);
  return b;
}

// t[x] on every byte: each half of the table is one two-register byte
// permute on the low seven bits, the top bit picks the half.
static inline __m512i Lookup(__m512i x, const ByteTable& t) {
  const __m512i lo = _mm512_permutex2var_epi8(t.q[0], x, t.q[1]);
  const __m512i hi = _mm512_permutex2var_epi8(t.q[2], x, t.q[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi);
}

// (a b) >> 8 on every byte (Multiply; with inverted operands the inverted
// Screen): the even bytes through the high half of a_even (b << 8), the odd
// bytes as the high byte of the product of the odd bytes kept in place.
static inline __m512i ProductBytes(__m512i a, __m512i b) {
  const __m512i lowBytes = Words(0x00FF);
  const __m512i pe = _mm512_mulhi_epu16(_mm512_and_si512(a, lowBytes), _mm512_slli_epi16(b, 8));
  const __m512i po = _mm512_mulhi_epu16(AndNot(lowBytes, a), AndNot(lowBytes, b));
  return _mm512_mask_blend_epi8(0x5555555555555555ull, po, pe);
}

// Overlay(t, m) on every byte with one product per byte: above 128 both
// operands and the result are inverted.  Both forms divide by 128 and stay
// within a byte.
static inline __m512i OverlayBytes(__m512i t, __m512i m) {
  const __m512i upper = _mm512_movm_epi8(_mm512_cmpge_epu8_mask(t, Bytes(129)));
  const __m512i a = _mm512_xor_si512(t, upper);
  const __m512i b = _mm512_xor_si512(m, upper);
  const __m512i z = _mm512_setzero_si512();
  const __m512i pl = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(a, z), _mm512_unpacklo_epi8(b, z)), 7);
  const __m512i ph = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(a, z), _mm512_unpackhi_epi8(b, z)), 7);
  return _mm512_xor_si512(_mm512_packus_epi16(pl, ph), upper);
}

// Mix(x, wx, y, wy) on every byte with one multiply-add of the interleaved
// bytes: wx + wy = 128, each below 128, as MixWeights(wx, wy).
static inline __m512i MixWeights(int wx, int wy) { return Words(wx | wy << 8); }
static inline __m512i MixBytes(__m512i x, __m512i y, __m512i w) {
  const __m512i lo = _mm512_srli_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(x, y), w), 7);
  const __m512i hi = _mm512_srli_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(x, y), w), 7);
  return _mm512_packus_epi16(lo, hi);
}

// Four vectors of 16 pixels (64 pixels) to channel planes and back: plane c
// holds byte c of the 64 pixels in pixel order.  The byte permutes are made
// once per call (PlaneShuffles) and used by every step.
struct Planes {
  __m512i c[4];
};

struct PlaneShuffles {
  __m512i lowPair, highPair;  // bytes 0, 1 / 2, 3 of two vectors' pixels: the first to the low half
  __m512i even, odd;          // pixels of the first / second vector of a pair back from two plane pairs
};

static inline PlaneShuffles MakePlaneShuffles() {
  alignas(64) uint8_t idx[4][64];
  for (int i = 0; i < 32; ++i) {
    const int v = i / 16, p = i % 16;
    for (int first = 0; first < 2; ++first) {
      idx[first][i] = static_cast<uint8_t>(64 * v + 4 * p + 2 * first);
      idx[first][32 + i] = static_cast<uint8_t>(64 * v + 4 * p + 2 * first + 1);
    }
  }
  // [c0 | c1] of 32 pixels is the first source, [c2 | c3] the second.
  for (int second = 0; second < 2; ++second)
    for (int p = 0; p < 16; ++p)
      for (int b = 0; b < 4; ++b)
        idx[2 + second][4 * p + b] = static_cast<uint8_t>(64 * (b / 2) + 32 * (b % 2) + 16 * second + p);
  PlaneShuffles s;
  s.lowPair = _mm512_load_si512(idx[0]);
  s.highPair = _mm512_load_si512(idx[1]);
  s.even = _mm512_load_si512(idx[2]);
  s.odd = _mm512_load_si512(idx[3]);
  return s;
}

static inline Planes ToPlanes(const __m512i* v, const PlaneShuffles& s) {
  const __m512i p01 = _mm512_permutex2var_epi8(v[0], s.lowPair, v[1]);
  const __m512i p23 = _mm512_permutex2var_epi8(v[2], s.lowPair, v[3]);
  const __m512i q01 = _mm512_permutex2var_epi8(v[0], s.highPair, v[1]);
  const __m512i q23 = _mm512_permutex2var_epi8(v[2], s.highPair, v[3]);
  Planes p;
  p.c[0] = ShuffleLanes<0x44>(p01, p23);
  p.c[1] = ShuffleLanes<0xEE>(p01, p23);
  p.c[2] = ShuffleLanes<0x44>(q01, q23);
  p.c[3] = ShuffleLanes<0xEE>(q01, q23);
  return p;
}

static inline void FromPlanes(const Planes& p, const PlaneShuffles& s, __m512i* v) {
  const __m512i x01 = ShuffleLanes<0x44>(p.c[0], p.c[1]), x23 = ShuffleLanes<0xEE>(p.c[0], p.c[1]);
  const __m512i y01 = ShuffleLanes<0x44>(p.c[2], p.c[3]), y23 = ShuffleLanes<0xEE>(p.c[2], p.c[3]);
  v[0] = _mm512_permutex2var_epi8(x01, s.even, y01);
  v[1] = _mm512_permutex2var_epi8(x01, s.odd, y01);
  v[2] = _mm512_permutex2var_epi8(x23, s.even, y23);
  v[3] = _mm512_permutex2var_epi8(x23, s.odd, y23);
}

// Per-channel curves on 64 pixels (v): the first `count` channel planes
// each through its own table t[c]; the fourth byte, when count is 3, kept,
// or set to *fourth where given.
static inline void CurvesOnPlanes(__m512i* v, const PlaneShuffles& s, const ByteTable* t, int count,
                                  const __m512i* fourth = nullptr) {
  Planes p = ToPlanes(v, s);
  for (int c = 0; c < count; ++c) p.c[c] = Lookup(p.c[c], t[c]);
  if (fourth) p.c[3] = *fourth;
  FromPlanes(p, s, v);
}

using fxrun::RunSteps;

// RunSteps with each step in two stages, software-pipelined: the first stage
// of a block (reading only, to a State) runs beside the second stage of the
// block before, so that their long dependency chains overlap.
// first(frame, m0, m1, m2) -> State; second(state, frame, m0, m1, m2)
// finishes the block and writes it.
template <size_t kPixels, typename First, typename Second>
static inline void RunStagedSteps(uint8_t* frame, const uint8_t* const* masks, size_t n, First first,
                                  Second second) {
  const auto at = [masks](int k, size_t i) { return masks[k] ? masks[k] + 4 * i : nullptr; };
  size_t i = 0;
  if (n >= kPixels) {
    auto state = first(frame, at(0, 0), at(1, 0), at(2, 0));
    for (i = kPixels; i + kPixels <= n; i += kPixels) {
      const auto next = first(frame + 4 * i, at(0, i), at(1, i), at(2, i));
      const size_t j = i - kPixels;
      second(state, frame + 4 * j, at(0, j), at(1, j), at(2, j));
      state = next;
    }
    const size_t j = i - kPixels;
    second(state, frame + 4 * j, at(0, j), at(1, j), at(2, j));
  }
  // The last 1 .. kPixels - 1 pixels: both stages at once, staged as in
  // RunSteps.
  const uint8_t* const m[3] = {at(0, i), at(1, i), at(2, i)};
  RunSteps<kPixels>(frame + 4 * i, m, n - i, [&](uint8_t* f, const uint8_t* a, const uint8_t* b, const uint8_t* c) {
    second(first(f, a, b, c), f, a, b, c);
  });
}

}  // namespace avx512
}  // namespace zc

#endif
