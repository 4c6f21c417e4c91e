// The per-channel operations of blocks.h on sixteen 16-bit lanes holding
// byte values 0..255 (the AVX2 twin of blocks_sse2.h), and byte forms on 32
// bytes where the kernels keep their data as bytes; lane for lane the same
// results as the scalar forms.  The effect kernels take their operations
// from here and nowhere else.  Every function carries the avx2 target, so
// the header may also be included by files built without -mavx2 (callers
// must have checked the processor first).
#ifndef ZC_EFFECTS_BLOCKS_AVX2_H
#define ZC_EFFECTS_BLOCKS_AVX2_H

#include "frame/intrin.h"
#include <cstdint>

#define ZC_AVX2_INLINE static inline ZC_TARGET_AVX2

namespace zc {
namespace avx2 {

ZC_AVX2_INLINE __m256i Const16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// A weight the compiler cannot see through, so that a multiplication by it
// stays one multiply instead of a longer chain of shifts and additions.
// Read once per kernel call, outside the pixel loop.
inline const volatile int16_t kOpaqueOne = 1;
ZC_AVX2_INLINE __m256i Weight16(int v) { return _mm256_set1_epi16(static_cast<short>(v * kOpaqueOne)); }

// Bytes widened to 16-bit lanes (within each 128-bit half, as the unpack
// instructions do) and back with unsigned saturation.
ZC_AVX2_INLINE __m256i WidenLo(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
ZC_AVX2_INLINE __m256i WidenHi(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
ZC_AVX2_INLINE __m256i Narrow(__m256i lo, __m256i hi) { return _mm256_packus_epi16(lo, hi); }

ZC_AVX2_INLINE __m256i Invert16(__m256i x) { return _mm256_sub_epi16(Const16(255), x); }
ZC_AVX2_INLINE __m256i MinU16_255(__m256i x) { return _mm256_min_epu16(x, Const16(255)); }

ZC_AVX2_INLINE __m256i Multiply16(__m256i a, __m256i b) { return _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 8); }

ZC_AVX2_INLINE __m256i Screen16(__m256i a, __m256i b) {
  return Invert16(_mm256_srli_epi16(_mm256_mullo_epi16(Invert16(a), Invert16(b)), 8));
}

ZC_AVX2_INLINE __m256i Overlay16(__m256i a, __m256i b) {
  const __m256i mul = _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 7);
  const __m256i scr = Invert16(_mm256_srli_epi16(_mm256_mullo_epi16(Invert16(a), Invert16(b)), 7));
  return _mm256_blendv_epi8(mul, scr, _mm256_cmpgt_epi16(a, Const16(128)));
}

ZC_AVX2_INLINE __m256i Mix16(__m256i x, __m256i wx, __m256i y, __m256i wy) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, wx), _mm256_mullo_epi16(y, wy)), 7);
}

ZC_AVX2_INLINE __m256i Lighten16(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
ZC_AVX2_INLINE __m256i Darken16(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }

ZC_AVX2_INLINE __m256i Luma16(__m256i b, __m256i g, __m256i r) {
  const __m256i s = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(b, Const16(29)), _mm256_mullo_epi16(g, Const16(150))),
      _mm256_mullo_epi16(r, Const16(76)));
  return _mm256_srli_epi16(s, 8);
}

// Sixteen 16-bit table entries picked by the lanes of idx (0..255).
ZC_AVX2_INLINE __m256i Gather16(const uint16_t* table, __m256i idx) {
  alignas(32) uint16_t i[16];
  alignas(32) uint16_t o[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(i), idx);
  for (int k = 0; k < 16; ++k) o[k] = table[i[k]];
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(o));
}

// (x * r) >> 8 for x <= 255 and any 16-bit r.
ZC_AVX2_INLINE __m256i MulRecip16(__m256i x, __m256i r) { return _mm256_mulhi_epu16(_mm256_slli_epi16(x, 8), r); }

// RecipTable[m] for eight 32-bit lanes m = 0..255 by a single-precision
// division: the quotient lies below 2^16, where the rounding error (at most
// 2^-9) is smaller than the distance (at least 1/m) of a non-integer quotient
// from the next integer, so truncation gives the exact floor.  m = 0 gives
// 0x80000000, which an unsigned pack to 16 bits turns into 0.
ZC_AVX2_INLINE __m256i RecipDiv32(__m256i m) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(65535.0f), _mm256_cvtepi32_ps(m)));
}

// ColorBurn(a, m) from invShifted = (255 - a) << 8 and recip = RecipTable[m]:
// 255 - min(255, q) = subs(255, q), and m = 0 (recip 0, else at least 257)
// through min(., recip).
ZC_AVX2_INLINE __m256i ColorBurnShifted16(__m256i invShifted, __m256i recip) {
  return _mm256_min_epu16(_mm256_subs_epu16(Const16(255), _mm256_mulhi_epu16(invShifted, recip)), recip);
}

// ColorBurn(a, m) with recip = RecipTable[m] per lane.
ZC_AVX2_INLINE __m256i ColorBurn16(__m256i a, __m256i recip) {
  return ColorBurnShifted16(_mm256_slli_epi16(Invert16(a), 8), recip);
}

// ColorDodge(a, d) with recip = RecipTable[255 - d] per lane.
ZC_AVX2_INLINE __m256i ColorDodge16(__m256i a, __m256i d, __m256i recip) {
  const __m256i v = MinU16_255(MulRecip16(a, recip));
  return _mm256_blendv_epi8(v, Const16(255), _mm256_cmpeq_epi16(d, Const16(255)));
}

// Luma of each pixel in 16-bit lanes (B, G, R, A per pixel), repeated over
// the pixel's four lanes.
ZC_AVX2_INLINE __m256i LumaPerPixel16(__m256i x) {
  __m256i s = _mm256_madd_epi16(x, _mm256_setr_epi16(29, 150, 76, 0, 29, 150, 76, 0, 29, 150, 76, 0, 29, 150, 76, 0));
  s = _mm256_add_epi32(s, _mm256_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  s = _mm256_srli_epi32(s, 8);
  s = _mm256_shufflelo_epi16(s, _MM_SHUFFLE(0, 0, 0, 0));
  return _mm256_shufflehi_epi16(s, _MM_SHUFFLE(0, 0, 0, 0));
}

// Byte forms: the same results on 32 bytes without widening the operands
// first.

// Screen on every byte: 255 - x = x ^ 255, the even and the odd bytes each
// through one 16-bit product: for the even bytes the high half of
// a (b << 8), already in the low byte; for the odd bytes the full product,
// whose high byte is the result.
// 255 - Screen(a, b) = ((255 - a) (255 - b)) >> 8, for kernels that go on
// with the inverted value.
ZC_AVX2_INLINE __m256i InvertedScreenBytes(__m256i a, __m256i b) {
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i ia = _mm256_xor_si256(a, ones), ib = _mm256_xor_si256(b, ones);
  const __m256i pe = _mm256_mulhi_epu16(_mm256_and_si256(ia, lowBytes), _mm256_slli_epi16(ib, 8));
  const __m256i po = _mm256_mullo_epi16(_mm256_srli_epi16(ia, 8), _mm256_srli_epi16(ib, 8));
  return _mm256_blendv_epi8(po, pe, lowBytes);
}
ZC_AVX2_INLINE __m256i ScreenBytes(__m256i a, __m256i b) {
  return _mm256_xor_si256(InvertedScreenBytes(a, b), _mm256_set1_epi8(-1));
}

// Overlay with one product: above 128 both operands and the result are
// inverted.
ZC_AVX2_INLINE __m256i OverlayBytes(__m256i t, __m256i m) {
  const __m256i upper = _mm256_cmpeq_epi8(_mm256_max_epu8(t, _mm256_set1_epi8(static_cast<char>(129))), t);
  const __m256i a = _mm256_xor_si256(t, upper);
  const __m256i b = _mm256_xor_si256(m, upper);
  const __m256i pl = _mm256_srli_epi16(_mm256_mullo_epi16(WidenLo(a), WidenLo(b)), 7);
  const __m256i ph = _mm256_srli_epi16(_mm256_mullo_epi16(WidenHi(a), WidenHi(b)), 7);
  return _mm256_xor_si256(_mm256_packus_epi16(pl, ph), upper);
}

// Mix with one multiply-add of the interleaved bytes, wx + wy = 128 and each
// below 128 (the weights are the signed operand); the weights as
// MixWeights(wx, wy).  Sums stay below 2^15.
ZC_AVX2_INLINE __m256i MixWeights(int wx, int wy) { return _mm256_set1_epi16(static_cast<short>(wx | wy << 8)); }
ZC_AVX2_INLINE __m256i MixBytes(__m256i x, __m256i y, __m256i w) {
  const __m256i lo = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, y), w), 7);
  const __m256i hi = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, y), w), 7);
  return _mm256_packus_epi16(lo, hi);
}

// Knot curves on bytes: base + ((slope f) >> 4) per byte, with base = K[k]
// and slope = K[k + 1] - K[k] already picked for the byte's k = x >> 4 and
// f = x & 15.  The products of the even and the odd bytes each come from one
// multiply-add with the other byte zeroed (slope unsigned, at most 255).
ZC_AVX2_INLINE __m256i KnotInterpBytes(__m256i base, __m256i slope, __m256i frac) {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i even = _mm256_maddubs_epi16(slope, _mm256_and_si256(frac, lowBytes));
  const __m256i odd = _mm256_maddubs_epi16(slope, _mm256_andnot_si256(lowBytes, frac));
  const __m256i step =
      _mm256_or_si256(_mm256_srli_epi16(even, 4), _mm256_andnot_si256(lowBytes, _mm256_slli_epi16(odd, 4)));
  return _mm256_add_epi8(base, step);
}

// One knot curve on every byte: knots K[0..15] and steps D[0..15] (the last
// 0) in each 128-bit half.
ZC_AVX2_INLINE __m256i KnotCurveBytes(__m256i x, __m256i knots, __m256i steps) {
  const __m256i nib = _mm256_set1_epi8(15);
  const __m256i idx = _mm256_and_si256(_mm256_srli_epi16(x, 4), nib);
  return KnotInterpBytes(_mm256_shuffle_epi8(knots, idx), _mm256_shuffle_epi8(steps, idx), _mm256_and_si256(x, nib));
}

// The same rule in 16-bit lanes: base + ((slope f) >> 4).
ZC_AVX2_INLINE __m256i KnotInterp16(__m256i base, __m256i slope, __m256i frac) {
  return _mm256_add_epi16(base, _mm256_srli_epi16(_mm256_mullo_epi16(slope, frac), 4));
}

// A full 256-entry byte table as sixteen in-register rows: entry x is row
// x >> 4, column x & 15 (each row in both 128-bit halves).
struct ByteTable {
  __m256i row[16];
};

ZC_AVX2_INLINE ByteTable MakeByteTable(const uint8_t* t) {
  ByteTable b;
  for (int j = 0; j < 16; ++j)
    b.row[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * j)));
  return b;
}

// Rows j and j + 1 looked up by the low nibble, chosen by bit 4 (moved to the
// top of its byte for the blend).
ZC_AVX2_INLINE __m256i LookupRowPair(const ByteTable& t, int j, __m256i lo, __m256i s4) {
  return _mm256_blendv_epi8(_mm256_shuffle_epi8(t.row[j], lo), _mm256_shuffle_epi8(t.row[j + 1], lo), s4);
}

ZC_AVX2_INLINE __m256i LookupRowQuad(const ByteTable& t, int j, __m256i lo, __m256i s4, __m256i s5) {
  return _mm256_blendv_epi8(LookupRowPair(t, j, lo, s4), LookupRowPair(t, j + 2, lo, s4), s5);
}

ZC_AVX2_INLINE __m256i LookupRowOct(const ByteTable& t, int j, __m256i lo, __m256i s4, __m256i s5, __m256i s6) {
  return _mm256_blendv_epi8(LookupRowQuad(t, j, lo, s4, s5), LookupRowQuad(t, j + 4, lo, s4, s5), s6);
}

// ToneCurve on 32 bytes: the sixteen row look-ups, then a tree of
// selections by bits 4, 5, 6 and 7.
ZC_AVX2_INLINE __m256i LookupBytes(__m256i x, const ByteTable& t) {
  const __m256i lo = _mm256_and_si256(x, _mm256_set1_epi8(15));
  const __m256i s4 = _mm256_slli_epi16(x, 3), s5 = _mm256_slli_epi16(x, 2), s6 = _mm256_slli_epi16(x, 1);
  return _mm256_blendv_epi8(LookupRowOct(t, 0, lo, s4, s5, s6), LookupRowOct(t, 8, lo, s4, s5, s6), x);
}

// 4 x 4 transpose of the dwords of each 128-bit half across four vectors
// (its own inverse).
ZC_AVX2_INLINE void Transpose4(__m256i* v) {
  const __m256i u0 = _mm256_unpacklo_epi32(v[0], v[1]), u1 = _mm256_unpackhi_epi32(v[0], v[1]);
  const __m256i u2 = _mm256_unpacklo_epi32(v[2], v[3]), u3 = _mm256_unpackhi_epi32(v[2], v[3]);
  v[0] = _mm256_unpacklo_epi64(u0, u2);
  v[1] = _mm256_unpackhi_epi64(u0, u2);
  v[2] = _mm256_unpacklo_epi64(u1, u3);
  v[3] = _mm256_unpackhi_epi64(u1, u3);
}

// Per-byte-position constant for interleaved pixels: (b, g, r, a) repeated.
ZC_AVX2_INLINE __m256i PixelConst16(int b, int g, int r, int a) {
  const uint64_t q = static_cast<uint64_t>(static_cast<uint16_t>(b)) |
                     static_cast<uint64_t>(static_cast<uint16_t>(g)) << 16 |
                     static_cast<uint64_t>(static_cast<uint16_t>(r)) << 32 |
                     static_cast<uint64_t>(static_cast<uint16_t>(a)) << 48;
  return _mm256_set1_epi64x(static_cast<long long>(q));
}

}  // namespace avx2
}  // namespace zc

#undef ZC_AVX2_INLINE

#endif
