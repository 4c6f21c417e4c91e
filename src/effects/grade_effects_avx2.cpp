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

// x + ((d 102) >> 8), d = ((256 - x) x (2 (m - 128))) >> 16 below 128 (the
// high half of a 16-bit product) and (lift 2 (m - 128)) >> 8 from 128 on.
inline __m256i SoftLight16(__m256i x, __m256i lift, __m256i m, __m256i w102) {
  const __m256i dm2 = _mm256_slli_epi16(_mm256_sub_epi16(m, C16(128)), 1);
  const __m256i dark = _mm256_mulhi_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(C16(256), x), x), dm2);
  const __m256i light = _mm256_srai_epi16(_mm256_mullo_epi16(lift, dm2), 8);
  const __m256i d = _mm256_blendv_epi8(light, dark, _mm256_cmpgt_epi16(C16(128), m));
  return _mm256_add_epi16(x, _mm256_srai_epi16(_mm256_mullo_epi16(d, w102), 8));
}

// Steps 1 and 2 in their integer forms and step 3's base curve, for colour
// component c; every intermediate stays below 65536.
struct Weights {
  __m256i w[4];  // 102, 153, 51, 204
};
inline __m256i Steps123(__m256i x, __m256i lc, __m256i ec, const Weights& k, const BaseV& base) {
  const __m256i s1 = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_max_epi16(x, lc), k.w[0]), _mm256_mullo_epi16(x, k.w[1])), 8);
  const __m256i e = _mm256_sub_epi16(_mm256_add_epi16(s1, ec), _mm256_srli_epi16(_mm256_mullo_epi16(s1, ec), 7));
  const __m256i s2 =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(e, k.w[2]), _mm256_mullo_epi16(s1, k.w[3])), 8);
  return Base(s2, base);
}

// 32 byte look-ups in a 256-byte table without blends: for x below 128,
// XOR over k of shuffle(P_k ^ P_(k-1), x - 16 k) telescopes to P_(x >> 4)
// (indices that went negative select zero); the upper half runs the same on
// x ^ 128 and the sign of x picks between the two.
struct Lut256 {
  __m256i lo[8], hi[8];
};
inline void MakeLut(const uint8_t* t, Lut256* l) {
  __m128i prevLo = _mm_setzero_si128(), prevHi = _mm_setzero_si128();
  for (int k = 0; k < 8; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 128 + 16 * k));
    l->lo[k] = _mm256_broadcastsi128_si256(_mm_xor_si128(a, prevLo));
    l->hi[k] = _mm256_broadcastsi128_si256(_mm_xor_si128(b, prevHi));
    prevLo = a;
    prevHi = b;
  }
}
inline __m256i Lookup(const Lut256& l, __m256i v) {
  const __m256i step = _mm256_set1_epi8(16);
  __m256i x = v, y = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
  __m256i rl = _mm256_shuffle_epi8(l.lo[0], x), rh = _mm256_shuffle_epi8(l.hi[0], y);
  for (int k = 1; k < 8; ++k) {
    x = _mm256_sub_epi8(x, step);
    y = _mm256_sub_epi8(y, step);
    rl = _mm256_xor_si256(rl, _mm256_shuffle_epi8(l.lo[k], x));
    rh = _mm256_xor_si256(rh, _mm256_shuffle_epi8(l.hi[k], y));
  }
  return _mm256_blendv_epi8(rl, rh, v);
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
  const __m256i zero = _mm256_setzero_si256();
  Lut256 lift;
  MakeLut(ta.lift, &lift);
  const BaseV baseA = {false, C16(ta.offset), MakeSplit(ta.base)};
  const BaseV baseB = MakeBase(ta.groups);
  const SplitV group = MakeSplit(ta.groups.group);
  const Weights k = {{C16(ta.weight[0]), C16(ta.weight[1]), C16(ta.weight[2]), C16(ta.weight[3])}};
  __m256i lc[3], ec[3];
  for (int c = 0; c < 3; ++c) {
    lc[c] = C16(ta.lighten[c]);
    ec[c] = C16(ta.exclusion[c]);
  }
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint8_t* px = frame + 4 * i;
    const Split4 p = Deinterleave(Load(px), Load(px + 32));
    const Split4 m = Deinterleave(Load(mask + 4 * i), Load(mask + 4 * i + 32));
    const __m256i pb = Steps123(p.b, lc[0], ec[0], k, baseA);
    const __m256i pg = Steps123(p.g, lc[1], ec[1], k, baseA);
    const __m256i pr = Steps123(p.r, lc[2], ec[2], k, baseA);
    // Byte packing keeps each half's order, so unpacking with zero restores it.
    const __m256i lbg = Lookup(lift, _mm256_packus_epi16(pb, pg));
    const __m256i lr = Lookup(lift, _mm256_packus_epi16(pr, pr));
    const __m256i b = SoftLight16(pb, _mm256_unpacklo_epi8(lbg, zero), m.b, k.w[0]);
    const __m256i g = SoftLight16(pg, _mm256_unpackhi_epi8(lbg, zero), m.g, k.w[0]);
    const __m256i r = SoftLight16(pr, _mm256_unpacklo_epi8(lr, zero), m.r, k.w[0]);
    // Steps 1 and 2 on the fourth byte with component 0: max(A - 2, 0).
    const __m256i aHigh = _mm256_slli_epi16(_mm256_subs_epu16(p.a, _mm256_set1_epi16(2)), 8);
    const __m256i pivot = Pivot(b, g, r);
    Store2(px, Interleave(Curve(Base(b, baseB), pivot, group), Curve(Base(g, baseB), pivot, group),
                          Curve(Base(r, baseB), pivot, group), aHigh));
  }
  return i;
}

}  // namespace zc
