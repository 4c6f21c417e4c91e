#include <immintrin.h>

#include "effects/grade_effects_kernels.h"

namespace zc {

namespace {

inline __m256i C16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// The four bytes of sixteen pixels (two vectors) as 16-bit lanes in order.
struct Split4 {
  __m256i b, g, r, a;
};
inline Split4 Deinterleave(__m256i p0, __m256i p1) {
  const __m256i shuf = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                        13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i perm = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  // [b0-7 g0-7 | r0-7 a0-7] and the same for pixels 8-15.
  const __m256i q0 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(p0, shuf), perm);
  const __m256i q1 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(p1, shuf), perm);
  const __m256i br = _mm256_unpacklo_epi64(q0, q1), ga = _mm256_unpackhi_epi64(q0, q1);
  return {_mm256_cvtepu8_epi16(_mm256_castsi256_si128(br)), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(ga)),
          _mm256_cvtepu8_epi16(_mm256_extracti128_si256(br, 1)), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(ga, 1))};
}

// Sixteen pixels from 16-bit lanes b, g, r, a (a already shifted to the high
// byte of its lane), as two vectors of eight.
struct Pixels16 {
  __m256i lo, hi;
};
inline Pixels16 Interleave(__m256i b, __m256i g, __m256i r, __m256i aHigh) {
  const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
  const __m256i ra = _mm256_or_si256(r, aHigh);
  const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
  return {_mm256_permute2x128_si256(lo, hi, 0x20), _mm256_permute2x128_si256(lo, hi, 0x31)};
}
inline void Store2(uint8_t* px, const Pixels16& v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), v.lo);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 32), v.hi);
}

// A split slope as lane constants, loaded once before a loop (the frame's
// byte stores could otherwise alias the parameters).
struct SplitV {
  __m256i hi, lo;
  __m128i up, down;  // 16 - s and 23 - s
};
inline SplitV MakeSplit(const GradeSplit& sp) {
  return {C16(sp.hi), C16(sp.lo), _mm_cvtsi32_si128(16 - sp.shift), _mm_cvtsi32_si128(23 - sp.shift)};
}

// clamp(v + floor((v - pivot) f / 2^23)) with f split as hi 2^s + lo; the
// lane bounds are checked where the split is made.
inline __m256i Curve(__m256i v, __m256i pivot, const SplitV& sp) {
  const __m256i a = _mm256_sub_epi16(v, pivot);
  const __m256i t = _mm256_mulhi_epi16(_mm256_sll_epi16(a, sp.up), sp.lo);
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, sp.hi), t);
  const __m256i r = _mm256_add_epi16(v, _mm256_sra_epi16(sum, sp.down));
  return _mm256_min_epi16(_mm256_max_epi16(r, _mm256_setzero_si256()), C16(255));
}

// Base curve: j - (j > 128) for brightness and contrast 0, else the split
// curve of min(j + offset, 255) around 128.
struct BaseV {
  bool identity;
  __m256i offset;
  SplitV split;
};
inline BaseV MakeBase(const GradeArith& g) { return {g.identityBase, C16(g.offset), MakeSplit(g.base)}; }
inline __m256i Base(__m256i j, const BaseV& b) {
  if (b.identity) return _mm256_add_epi16(j, _mm256_cmpgt_epi16(j, C16(128)));
  return Curve(_mm256_min_epi16(_mm256_add_epi16(j, b.offset), C16(255)), C16(128), b.split);
}

// 4 L for the luma groups L = (b + 2 g + r) >> 4.
inline __m256i Pivot(__m256i b, __m256i g, __m256i r) {
  const __m256i s = _mm256_add_epi16(_mm256_add_epi16(b, r), _mm256_slli_epi16(g, 1));
  return _mm256_slli_epi16(_mm256_srli_epi16(s, 4), 2);
}

// Byte-wise min(255, x + m - ((x m) >> 8)).
inline __m256i ScreenAlt8(__m256i x, __m256i m) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i xl = _mm256_unpacklo_epi8(x, z), xh = _mm256_unpackhi_epi8(x, z);
  const __m256i ml = _mm256_unpacklo_epi8(m, z), mh = _mm256_unpackhi_epi8(m, z);
  const __m256i rl = _mm256_sub_epi16(_mm256_add_epi16(xl, ml), _mm256_srli_epi16(_mm256_mullo_epi16(xl, ml), 8));
  const __m256i rh = _mm256_sub_epi16(_mm256_add_epi16(xh, mh), _mm256_srli_epi16(_mm256_mullo_epi16(xh, mh), 8));
  return _mm256_packus_epi16(rl, rh);
}

// The four bytes of 32 pixels as one vector per byte position.  Pixel order
// inside the channel vectors is permuted (within 128-bit halves), the same
// way for frame and mask; Interleave4 undoes it.
struct Bytes4 {
  __m256i b, g, r, a;
};
inline __m256i GroupBytes(__m256i v) {
  // Per 128-bit half: b0-3 g0-3 r0-3 a0-3 (a 4 x 4 transpose, its own inverse).
  const __m256i shuf = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                        13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm256_shuffle_epi8(v, shuf);
}
inline Bytes4 Deinterleave4(const uint8_t* p) {
  const __m256i v0 = GroupBytes(Load(p)), v1 = GroupBytes(Load(p + 32));
  const __m256i v2 = GroupBytes(Load(p + 64)), v3 = GroupBytes(Load(p + 96));
  const __m256i t0 = _mm256_unpacklo_epi32(v0, v1), t1 = _mm256_unpackhi_epi32(v0, v1);
  const __m256i t2 = _mm256_unpacklo_epi32(v2, v3), t3 = _mm256_unpackhi_epi32(v2, v3);
  return {_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2), _mm256_unpacklo_epi64(t1, t3),
          _mm256_unpackhi_epi64(t1, t3)};
}
inline void Interleave4(uint8_t* p, __m256i b, __m256i g, __m256i r, __m256i a) {
  const __m256i bg0 = _mm256_unpacklo_epi32(b, g), bg1 = _mm256_unpackhi_epi32(b, g);
  const __m256i ra0 = _mm256_unpacklo_epi32(r, a), ra1 = _mm256_unpackhi_epi32(r, a);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), GroupBytes(_mm256_unpacklo_epi64(bg0, ra0)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), GroupBytes(_mm256_unpackhi_epi64(bg0, ra0)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 64), GroupBytes(_mm256_unpacklo_epi64(bg1, ra1)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 96), GroupBytes(_mm256_unpackhi_epi64(bg1, ra1)));
}

// 32 look-ups in a 256-byte table held as 16 rows of 16 (each row in both
// halves): every row is shuffled by the low nibble, then a blend tree picks
// the row by bits 4 to 7 (each moved to its byte's sign bit).
struct Nibbles {
  __m256i lo, s4, s5, s6, s7;
};
inline Nibbles SplitIndex(__m256i x) {
  return {_mm256_and_si256(x, _mm256_set1_epi8(15)), _mm256_slli_epi16(x, 3), _mm256_slli_epi16(x, 2),
          _mm256_slli_epi16(x, 1), x};
}
// Rows 4 q .. 4 q + 3 picked by bits 4 and 5; blending right after each
// pair of shuffles keeps few vectors live.
inline __m256i Quad(const uint8_t* rows, const Nibbles& n) {
  const __m256i a = _mm256_blendv_epi8(_mm256_shuffle_epi8(Load(rows), n.lo), _mm256_shuffle_epi8(Load(rows + 32), n.lo), n.s4);
  const __m256i b =
      _mm256_blendv_epi8(_mm256_shuffle_epi8(Load(rows + 64), n.lo), _mm256_shuffle_epi8(Load(rows + 96), n.lo), n.s4);
  return _mm256_blendv_epi8(a, b, n.s5);
}
inline __m256i Lookup(const uint8_t* rows, const Nibbles& n) {
  const __m256i lo = _mm256_blendv_epi8(Quad(rows, n), Quad(rows + 128, n), n.s6);
  const __m256i hi = _mm256_blendv_epi8(Quad(rows + 256, n), Quad(rows + 384, n), n.s6);
  return _mm256_blendv_epi8(lo, hi, n.s7);
}

// Soft light of 16 lanes: y the graded value, lift8 = (SqrtTable[y] - y) << 8,
// w = (m - 128) in both bytes of each lane.  d = ((256 - y) y 2 (m - 128)) >> 16
// below 128 and (lift 2 (m - 128)) >> 8 from 128 on: one high product of the
// picked factor; then y + ((d 102) >> 8) as another.
inline __m256i SoftLight16(__m256i y, __m256i lift8, __m256i w, __m256i w102) {
  const __m256i dm2 = _mm256_slli_epi16(_mm256_srai_epi16(w, 8), 1);
  const __m256i dark = _mm256_mullo_epi16(_mm256_sub_epi16(C16(256), y), y);
  const __m256i d = _mm256_mulhi_epi16(_mm256_blendv_epi8(lift8, dark, w), dm2);
  return _mm256_add_epi16(y, _mm256_mulhi_epi16(d, w102));
}

// Steps 1 to 4 of one channel of 32 pixels, x its bytes and mb the mask's
// bytes with the sign bit flipped (m - 128 as signed bytes); steps 1 to 3 and
// the square-root lift are functions of the byte.
struct Halves {
  __m256i lo, hi;
};
inline void SoftLightChannel(__m256i x, __m256i mb, const uint8_t* preRows, const uint8_t* liftRows, __m256i w102,
                             Halves* out) {
  const __m256i zero = _mm256_setzero_si256();
  const Nibbles idx = SplitIndex(x);
  const __m256i pre = Lookup(preRows, idx);
  const __m256i lift = Lookup(liftRows, idx);
  out->lo = SoftLight16(_mm256_unpacklo_epi8(pre, zero), _mm256_unpacklo_epi8(zero, lift),
                        _mm256_unpacklo_epi8(mb, mb), w102);
  out->hi = SoftLight16(_mm256_unpackhi_epi8(pre, zero), _mm256_unpackhi_epi8(zero, lift),
                        _mm256_unpackhi_epi8(mb, mb), w102);
}

// Step 5 on 16 lanes: v = j - (j > 128), v + ((2 (v - 4 L) mul) >> 16),
// clamped by the final byte packing.
inline __m256i Groups13(__m256i j, __m256i pivot8, __m256i mul) {
  const __m256i v = _mm256_add_epi16(j, _mm256_cmpgt_epi16(j, C16(128)));
  return _mm256_add_epi16(v, _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_add_epi16(v, v), pivot8), mul));
}

// 8 (b + 2 g + r) >> 4.
inline __m256i Pivot8(__m256i b, __m256i g, __m256i r) {
  const __m256i s = _mm256_add_epi16(_mm256_add_epi16(b, r), _mm256_add_epi16(g, g));
  return _mm256_and_si256(_mm256_srli_epi16(s, 1), C16(0xFFF8));
}

}  // namespace

int64_t Effect12Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const GradeArith& ga) {
  const BaseV base = MakeBase(ga);
  const SplitV group = MakeSplit(ga.group);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint8_t* px = frame + 4 * i;
    const Split4 p = Deinterleave(Load(px), Load(px + 32));
    const __m256i b = p.b, g = p.g, r = p.r;
    const __m256i aHigh = _mm256_slli_epi16(p.a, 8);
    const __m256i pivot = Pivot(b, g, r);
    const Pixels16 q = Interleave(Curve(Base(b, base), pivot, group), Curve(Base(g, base), pivot, group),
                                  Curve(Base(r, base), pivot, group), aHigh);
    Store2(px, {ScreenAlt8(q.lo, Load(mask + 4 * i)), ScreenAlt8(q.hi, Load(mask + 4 * i + 32))});
  }
  return i;
}

int64_t Effect13Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const Type13Arith& ta) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i w102 = C16(ta.softMul);
  const __m256i groupMul = C16(ta.groupMul);
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint8_t* px = frame + 4 * i;
    const Bytes4 p = Deinterleave4(px);
    const Bytes4 m = Deinterleave4(mask + 4 * i);
    Halves b, g, r;
    SoftLightChannel(p.b, _mm256_xor_si256(m.b, bias), ta.preRows[0][0], ta.liftRows[0][0], w102, &b);
    SoftLightChannel(p.g, _mm256_xor_si256(m.g, bias), ta.preRows[1][0], ta.liftRows[1][0], w102, &g);
    SoftLightChannel(p.r, _mm256_xor_si256(m.r, bias), ta.preRows[2][0], ta.liftRows[2][0], w102, &r);
    const __m256i pl = Pivot8(b.lo, g.lo, r.lo), ph = Pivot8(b.hi, g.hi, r.hi);
    const __m256i ob = _mm256_packus_epi16(Groups13(b.lo, pl, groupMul), Groups13(b.hi, ph, groupMul));
    const __m256i og = _mm256_packus_epi16(Groups13(g.lo, pl, groupMul), Groups13(g.hi, ph, groupMul));
    const __m256i orr = _mm256_packus_epi16(Groups13(r.lo, pl, groupMul), Groups13(r.hi, ph, groupMul));
    // Steps 1 and 2 on the fourth byte with component 0: max(A - 2, 0).
    Interleave4(px, ob, og, orr, _mm256_subs_epu8(p.a, _mm256_set1_epi8(2)));
  }
  return i;
}

}  // namespace zc
