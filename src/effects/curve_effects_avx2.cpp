// AVX2 kernels of types 1, 7 and 11, 32 pixels per step (types 1 and 7 with
// the channels transposed apart).  Knot curves are evaluated arithmetically:
// the high nibble picks knot and slope with a byte shuffle,
// T = K[k] + ((K[k+1] - K[k]) f) >> 4.  Type 1's curves are full tables:
// green and red through a tree of 16-entry shuffles and blends that skips
// rows of one constant, blue as a staircase.  Types 7 and 11 take a tail
// shorter than a step through a zeroed staging block, so it keeps the same
// arithmetic; type 1's tail reads the tables directly.
#include "frame/intrin.h"

#include <cstdint>
#include <cstring>

#include "effects/blocks_avx2.h"
#include "effects/curve_effects_kernels.h"
#include "effects/curve_effects_tables.h"

namespace zc {

namespace {

using namespace curvefx;

inline __m256i Bcast16(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Knots and slopes of the curves of blue, green and red (byte positions 0..2
// of a pixel); positions without a curve evaluate to 0.
struct KnotSet {
  __m256i base[3];
  __m256i slope[3];
};

inline KnotSet MakeKnotSet(const uint8_t* b, const uint8_t* g, const uint8_t* r) {
  KnotSet s;
  const uint8_t* ks[3] = {b, g, r};
  for (int c = 0; c < 3; ++c) {
    uint8_t d[16] = {};
    uint8_t k[16] = {};
    if (ks[c]) {
      for (int i = 0; i < 16; ++i) k[i] = ks[c][i];
      for (int i = 0; i < 15; ++i) d[i] = static_cast<uint8_t>(ks[c][i + 1] - ks[c][i]);
    }
    s.base[c] = Bcast16(k);
    s.slope[c] = Bcast16(d);
  }
  return s;
}

// Runs a Px-pixel step over n pixels, the tail through a zeroed staging block.
template <int Px, typename Step>
inline void ForEachStep(uint8_t* frame, const uint8_t* mask, size_t n, Step step) {
  size_t i = 0;
  for (; i + Px <= n; i += Px) step(frame + 4 * i, mask ? mask + 4 * i : nullptr);
  if (i < n) {
    uint8_t f[4 * Px] = {}, m[4 * Px] = {};
    const size_t bytes = (n - i) * 4;
    std::memcpy(f, frame + 4 * i, bytes);
    if (mask) std::memcpy(m, mask + 4 * i, bytes);
    step(f, mask ? m : nullptr);
    std::memcpy(frame + 4 * i, f, bytes);
  }
}

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

struct FullRows {
  __m256i rows[16];
};

inline FullRows MakeRows(const CurveTable& t) {
  FullRows r;
  for (int j = 0; j < 16; ++j) r.rows[j] = Bcast16(t.v + 16 * j);
  return r;
}

// The value every entry of rows [lo, hi) of t shares, or -1.
constexpr int ConstantRows(const CurveTable& t, int lo, int hi) {
  for (int x = 16 * lo; x < 16 * hi; ++x)
    if (t.v[x] != t.v[16 * lo]) return -1;
  return t.v[16 * lo];
}

// A 256-entry table on 32 bytes as a tree of selections: rows [Lo, Hi) of T,
// one 16-entry shuffle per row by the low nibble, then a blend per pair,
// quad, eight and sixteen rows by bits 4, 5, 6 and 7 of x (sel[0 .. 3], each
// moved to the top of its byte).  Ranges of rows holding one constant need
// neither shuffle nor blend.
template <const CurveTable& T, int Lo, int Hi>
inline __m256i LookupTree(const FullRows& t, __m256i lo, const __m256i* sel) {
  constexpr int c = ConstantRows(T, Lo, Hi);
  if constexpr (c >= 0) {
    return _mm256_set1_epi8(static_cast<char>(c));
  } else if constexpr (Hi - Lo == 1) {
    return _mm256_shuffle_epi8(t.rows[Lo], lo);
  } else {
    constexpr int mid = (Lo + Hi) / 2;
    constexpr int bit = Hi - Lo == 2 ? 0 : Hi - Lo == 4 ? 1 : Hi - Lo == 8 ? 2 : 3;
    return _mm256_blendv_epi8((LookupTree<T, Lo, mid>(t, lo, sel)), (LookupTree<T, mid, Hi>(t, lo, sel)), sel[bit]);
  }
}

template <const CurveTable& T>
inline __m256i LookupFull(const FullRows& t, __m256i x) {
  const __m256i lo = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
  const __m256i sel[4] = {_mm256_slli_epi16(x, 3), _mm256_slli_epi16(x, 2), _mm256_slli_epi16(x, 1), x};
  return LookupTree<T, 0, 16>(t, lo, sel);
}

// A curve that is the identity minus a staircase of unit steps: T[x] =
// x - (number of up steps at or below x) + (number of down steps at or below
// x).  Type 1's blue curve is one, with ten steps, so it costs a few byte
// shuffles and comparisons instead of a look-up per table row.
struct Staircase {
  int count = 0;
  uint8_t at[32] = {};
  int8_t dir[32] = {};  // +1: the curve drops by one from `at` on; -1: it rises
};

constexpr Staircase MakeStaircase(const CurveTable& t) {
  Staircase s;
  for (int x = 1; x < 256 && s.count < 32; ++x) {
    const int step = (t.v[x - 1] - (x - 1)) - (t.v[x] - x);
    if (step != 0) {
      s.at[s.count] = static_cast<uint8_t>(x);
      s.dir[s.count] = static_cast<int8_t>(step);
      ++s.count;
    }
  }
  return s;
}

// Whether t is exactly what MakeStaircase describes (unit steps, at most 32).
constexpr bool IsStaircase(const CurveTable& t) {
  const Staircase s = MakeStaircase(t);
  if (t.v[0] != 0) return false;
  for (int x = 0; x < 256; ++x) {
    int v = x;
    for (int i = 0; i < s.count; ++i)
      if (x >= s.at[i]) v -= s.dir[i];
    if (v != t.v[x]) return false;
  }
  return true;
}

// The staircase by table row h = x >> 4: the drop of the steps at or before
// the row's start, plus, for each of at most two steps inside the row, its
// direction once the low nibble has reached it; all picked by the high
// nibble with byte shuffles.
struct StairRows {
  uint8_t base[16] = {};       // drop at the row's first entry (mod 256)
  int8_t before[2][16] = {};   // low nibble of the row's inner steps minus 1; 15: none
  uint8_t dir[2][16] = {};     // their directions as bytes (1 or 255; 0: none)
  bool fits = true;            // no row has more than two inner steps
};

constexpr StairRows MakeStairRows(const Staircase& s) {
  StairRows r;
  for (int h = 0; h < 16; ++h) {
    int drop = 0, inner = 0;
    r.before[0][h] = r.before[1][h] = 15;
    for (int i = 0; i < s.count; ++i) {
      if (s.at[i] <= 16 * h) {
        drop += s.dir[i];
      } else if (s.at[i] < 16 * h + 16) {
        if (inner == 2) {
          r.fits = false;
          continue;
        }
        r.before[inner][h] = static_cast<int8_t>((s.at[i] & 15) - 1);
        r.dir[inner][h] = static_cast<uint8_t>(s.dir[i]);
        ++inner;
      }
    }
    r.base[h] = static_cast<uint8_t>(drop);
  }
  return r;
}

template <const StairRows& R>
inline __m256i StaircaseBytes(__m256i x) {
  const __m256i nib = _mm256_set1_epi8(0x0F);
  const __m256i h = _mm256_and_si256(_mm256_srli_epi16(x, 4), nib);
  const __m256i l = _mm256_and_si256(x, nib);
  __m256i drop = _mm256_shuffle_epi8(Bcast16(R.base), h);
#pragma GCC unroll 2
  for (int k = 0; k < 2; ++k) {
    const __m256i before = _mm256_shuffle_epi8(Bcast16(reinterpret_cast<const uint8_t*>(R.before[k])), h);
    const __m256i reached = _mm256_cmpgt_epi8(l, before);
    drop = _mm256_add_epi8(drop, _mm256_and_si256(reached, _mm256_shuffle_epi8(Bcast16(R.dir[k]), h)));
  }
  return _mm256_sub_epi8(x, drop);
}

static_assert(IsStaircase(kCurve1B), "type 1's blue curve is the identity minus a staircase");
constexpr Staircase kStairs1B = MakeStaircase(kCurve1B);
constexpr StairRows kStairRows1B = MakeStairRows(kStairs1B);
static_assert(kStairRows1B.fits, "type 1's blue staircase has at most two steps inside a table row");

}  // namespace

void Curve1Pixels_AVX2(uint8_t* frame, size_t n) {
  const FullRows tg = MakeRows(kCurve1G), tr = MakeRows(kCurve1R);
  // Per 128-bit lane: the four pixels' bytes grouped by channel.
  const __m256i group = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                         13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i ungroup = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                           9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  size_t i = 0;
  // 32 pixels per step: four registers transposed into B, G, R, A vectors.
  for (; i + 32 <= n; i += 32) {
    uint8_t* p = frame + 4 * i;
    const __m256i r0 = _mm256_shuffle_epi8(Load(p), group);
    const __m256i r1 = _mm256_shuffle_epi8(Load(p + 32), group);
    const __m256i r2 = _mm256_shuffle_epi8(Load(p + 64), group);
    const __m256i r3 = _mm256_shuffle_epi8(Load(p + 96), group);
    const __m256i t01l = _mm256_unpacklo_epi32(r0, r1), t01h = _mm256_unpackhi_epi32(r0, r1);
    const __m256i t23l = _mm256_unpacklo_epi32(r2, r3), t23h = _mm256_unpackhi_epi32(r2, r3);
    const __m256i vb = StaircaseBytes<kStairRows1B>(_mm256_unpacklo_epi64(t01l, t23l));
    const __m256i vg = LookupFull<kCurve1G>(tg, _mm256_unpackhi_epi64(t01l, t23l));
    const __m256i vr = LookupFull<kCurve1R>(tr, _mm256_unpacklo_epi64(t01h, t23h));
    const __m256i va = _mm256_unpackhi_epi64(t01h, t23h);
    // Inverse: dwords of (b, g, r, a) quads per pixel group, then regroup bytes.
    const __m256i bg_l = _mm256_unpacklo_epi32(vb, vg), bg_h = _mm256_unpackhi_epi32(vb, vg);
    const __m256i ra_l = _mm256_unpacklo_epi32(vr, va), ra_h = _mm256_unpackhi_epi32(vr, va);
    Store(p, _mm256_shuffle_epi8(_mm256_unpacklo_epi64(bg_l, ra_l), ungroup));
    Store(p + 32, _mm256_shuffle_epi8(_mm256_unpackhi_epi64(bg_l, ra_l), ungroup));
    Store(p + 64, _mm256_shuffle_epi8(_mm256_unpacklo_epi64(bg_h, ra_h), ungroup));
    Store(p + 96, _mm256_shuffle_epi8(_mm256_unpackhi_epi64(bg_h, ra_h), ungroup));
  }
  for (; i < n; ++i) {
    uint8_t* p = frame + 4 * i;
    p[0] = kCurve1B[p[0]];
    p[1] = kCurve1G[p[1]];
    p[2] = kCurve1R[p[2]];
  }
}

// A knot set with its rows in reverse order, for curves read from inverted
// bytes y = 255 - x: x >> 4 = 15 - (y >> 4) and x & 15 = 15 - (y & 15).
inline KnotSet Reversed(const KnotSet& k) {
  const __m256i rev = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9,
                                       8, 7, 6, 5, 4, 3, 2, 1, 0);
  KnotSet r;
  for (int c = 0; c < 3; ++c) {
    r.base[c] = _mm256_shuffle_epi8(k.base[c], rev);
    r.slope[c] = _mm256_shuffle_epi8(k.slope[c], rev);
  }
  return r;
}

// The knot curve of x = 255 - y on every byte of y (knots and slopes from
// Reversed): the fractions 15 - (y & 15) of the even and of the odd bytes
// taken straight from y for the two multiply-adds.
inline __m256i KnotCurveOfInverted(__m256i y, __m256i base, __m256i slope) {
  const __m256i idx = _mm256_and_si256(_mm256_srli_epi16(y, 4), _mm256_set1_epi8(15));
  const __m256i d = _mm256_shuffle_epi8(slope, idx);
  const __m256i even = _mm256_maddubs_epi16(d, _mm256_andnot_si256(y, _mm256_set1_epi16(0x000F)));
  const __m256i odd = _mm256_maddubs_epi16(d, _mm256_andnot_si256(y, _mm256_set1_epi16(0x0F00)));
  const __m256i step = _mm256_or_si256(_mm256_srli_epi16(even, 4),
                                       _mm256_andnot_si256(_mm256_set1_epi16(0x00FF), _mm256_slli_epi16(odd, 4)));
  return _mm256_add_epi8(_mm256_shuffle_epi8(base, idx), step);
}

// 32 pixels per step: the screen on the interleaved bytes, kept inverted
// (255 - screen, which the curves read through reversed knot rows), then the
// bytes of each half grouped by channel and transposed, so that every
// channel is one vector and takes its curve with one shuffle per knot table;
// the screened fourth byte passes through, inverted back.
void Curve7Pixels_AVX2(uint8_t* frame, const uint8_t* mask, size_t n) {
  const KnotSet ks = Reversed(MakeKnotSet(kKnots7B, kKnots7G, kKnots7R));
  const __m256i group = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                         13, 2, 6, 10, 14, 3, 7, 11, 15);
  ForEachStep<32>(frame, mask, n, [&](uint8_t* f, const uint8_t* m) {
    __m256i v[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
      v[j] = _mm256_shuffle_epi8(avx2::InvertedScreenBytes(Load(f + 32 * j), Load(m + 32 * j)), group);
    avx2::Transpose4(v);
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) v[c] = KnotCurveOfInverted(v[c], ks.base[c], ks.slope[c]);
    v[3] = _mm256_xor_si256(v[3], _mm256_set1_epi8(-1));
    avx2::Transpose4(v);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) Store(f + 32 * j, _mm256_shuffle_epi8(v[j], group));
  });
}

// 32 pixels per step.  The output curves are knot curves of the ramp value
// v, so they are evaluated like the input ones: v of the 32 pixels as bytes,
// each output channel one knot evaluation, then the channels interleaved
// with a fourth byte of 255.
void Curve11Pixels_AVX2(uint8_t* frame, const uint8_t* mask, size_t n) {
  const KnotSet in = MakeKnotSet(kKnots11InB, nullptr, kKnots11InR);
  const KnotSet out = MakeKnotSet(kKnots11OutB, kKnots11OutG, kKnots11OutR);
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i nib = _mm256_set1_epi8(0x0F);
  const __m256i w80 = avx2::Weight16(80), w48 = avx2::Weight16(48);
  const __m256i weights = _mm256_set1_epi16(static_cast<short>((103 << 8) | 25));
  // Mix(Multiply(c, mc), 80, c, 48) on the even bytes (blue, red) of 8 pixels.
  const auto mix = [&](const uint8_t* f, const uint8_t* m) {
    const __m256i c = _mm256_and_si256(Load(f), lowBytes);
    const __m256i mc = _mm256_and_si256(Load(m), lowBytes);
    return avx2::Mix16(avx2::Multiply16(c, mc), w80, c, w48);
  };
  // v = (r * 103 + b * 25) >> 7 of sixteen pixels in 16-bit lanes (half h:
  // pixels 4h .. 4h + 3, then 8 + 4h .. 11 + 4h).
  const auto ramp = [&](const uint8_t* f, const uint8_t* m) {
    // Sixteen pixels' (blue, red) pairs in one register, blue in even bytes.
    const __m256i x = _mm256_packus_epi16(mix(f, m), mix(f + 32, m + 32));
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), nib);
    const __m256i lo = _mm256_and_si256(x, nib);
    const __m256i base = _mm256_or_si256(_mm256_and_si256(_mm256_shuffle_epi8(in.base[0], hi), lowBytes),
                                         _mm256_andnot_si256(lowBytes, _mm256_shuffle_epi8(in.base[2], hi)));
    const __m256i slope = _mm256_or_si256(_mm256_and_si256(_mm256_shuffle_epi8(in.slope[0], hi), lowBytes),
                                          _mm256_andnot_si256(lowBytes, _mm256_shuffle_epi8(in.slope[2], hi)));
    return _mm256_srli_epi16(_mm256_maddubs_epi16(avx2::KnotInterpBytes(base, slope, lo), weights), 7);
  };
  ForEachStep<32>(frame, mask, n, [&](uint8_t* f, const uint8_t* m) {
    // Half h of v: pixels 4h .. 4h + 3, 8 + 4h .., 16 + 4h .., 24 + 4h ...
    const __m256i v = _mm256_packus_epi16(ramp(f, m), ramp(f + 64, m + 64));
    const __m256i idx = _mm256_and_si256(_mm256_srli_epi16(v, 4), nib);
    const __m256i frac = _mm256_and_si256(v, nib);
    __m256i c[3];
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
      c[k] = avx2::KnotInterpBytes(_mm256_shuffle_epi8(out.base[k], idx), _mm256_shuffle_epi8(out.slope[k], idx), frac);
    const __m256i opaque = _mm256_set1_epi8(-1);
    const __m256i bgLo = _mm256_unpacklo_epi8(c[0], c[1]), bgHi = _mm256_unpackhi_epi8(c[0], c[1]);
    const __m256i raLo = _mm256_unpacklo_epi8(c[2], opaque), raHi = _mm256_unpackhi_epi8(c[2], opaque);
    Store(f, _mm256_unpacklo_epi16(bgLo, raLo));
    Store(f + 32, _mm256_unpackhi_epi16(bgLo, raLo));
    Store(f + 64, _mm256_unpacklo_epi16(bgHi, raHi));
    Store(f + 96, _mm256_unpackhi_epi16(bgHi, raHi));
  });
}

}  // namespace zc
