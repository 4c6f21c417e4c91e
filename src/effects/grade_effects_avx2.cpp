#include <immintrin.h>

#include "effects/grade_effects_kernels.h"

namespace zc {

namespace {

inline __m256i C16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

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
struct Vectors4 {
  __m256i v[4];
};
inline Vectors4 Interleave4(__m256i b, __m256i g, __m256i r, __m256i a) {
  const __m256i bg0 = _mm256_unpacklo_epi32(b, g), bg1 = _mm256_unpackhi_epi32(b, g);
  const __m256i ra0 = _mm256_unpacklo_epi32(r, a), ra1 = _mm256_unpackhi_epi32(r, a);
  return {{GroupBytes(_mm256_unpacklo_epi64(bg0, ra0)), GroupBytes(_mm256_unpackhi_epi64(bg0, ra0)),
           GroupBytes(_mm256_unpacklo_epi64(bg1, ra1)), GroupBytes(_mm256_unpackhi_epi64(bg1, ra1))}};
}
inline void Store4(uint8_t* p, const Vectors4& q) {
  for (int k = 0; k < 4; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * k), q.v[k]);
}

// 32 look-ups in a 256-byte table held as 16 rows of 16 (each row in both
// halves): rows are shuffled by the low nibble, then bits 4 to 7 pick the row
// (bit 4 by zeroing, the others by blends on their byte's sign bit).
struct Nibbles {
  __m256i even, odd, s5, s6, s7;
};
inline Nibbles SplitIndex(__m256i x) {
  // even: the low nibble, with the sign bit set where bit 4 is (the shuffle
  // then gives zero); odd the other way round.
  const __m256i sign = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i even = _mm256_or_si256(_mm256_and_si256(x, _mm256_set1_epi8(15)),
                                       _mm256_and_si256(_mm256_slli_epi16(x, 3), sign));
  return {even, _mm256_xor_si256(even, sign), _mm256_slli_epi16(x, 2), _mm256_slli_epi16(x, 1), x};
}
// Rows 4 q .. 4 q + 3: each pair by two shuffles with complementary zeroing,
// the pairs picked by bit 5.
inline __m256i Quad(const uint8_t* rows, const Nibbles& n) {
  const __m256i a =
      _mm256_or_si256(_mm256_shuffle_epi8(Load(rows), n.even), _mm256_shuffle_epi8(Load(rows + 32), n.odd));
  const __m256i b =
      _mm256_or_si256(_mm256_shuffle_epi8(Load(rows + 64), n.even), _mm256_shuffle_epi8(Load(rows + 96), n.odd));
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

int64_t Effect12Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const Type12Mul& t) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i offset = C16(t.offset), baseMul = C16(t.baseMul), groupMul = C16(t.groupMul);
  // min(v + ((v - 128) baseMul >> 16), 255) with v = min(j + offset, 255).
  const auto base = [&](__m256i j) {
    const __m256i v = _mm256_min_epi16(_mm256_add_epi16(j, offset), C16(255));
    return _mm256_min_epi16(_mm256_add_epi16(v, _mm256_mulhi_epi16(_mm256_sub_epi16(v, C16(128)), baseMul)), C16(255));
  };
  // The luma group of the pixel before the table: b + ((b - 4 L) groupMul >> 16).
  const auto group = [&](__m256i jb, __m256i jg, __m256i jr, __m256i* ob, __m256i* og, __m256i* orr) {
    const __m256i s = _mm256_add_epi16(_mm256_add_epi16(jb, jr), _mm256_add_epi16(jg, jg));
    const __m256i pivot = _mm256_and_si256(_mm256_srli_epi16(s, 2), C16(0xFFFC));
    const __m256i b = base(jb), g = base(jg), r = base(jr);
    *ob = _mm256_add_epi16(b, _mm256_mulhi_epi16(_mm256_sub_epi16(b, pivot), groupMul));
    *og = _mm256_add_epi16(g, _mm256_mulhi_epi16(_mm256_sub_epi16(g, pivot), groupMul));
    *orr = _mm256_add_epi16(r, _mm256_mulhi_epi16(_mm256_sub_epi16(r, pivot), groupMul));
  };
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint8_t* px = frame + 4 * i;
    const Bytes4 p = Deinterleave4(px);
    __m256i bl, gl, rl, bh, gh, rh;
    group(_mm256_unpacklo_epi8(p.b, zero), _mm256_unpacklo_epi8(p.g, zero), _mm256_unpacklo_epi8(p.r, zero), &bl, &gl,
          &rl);
    group(_mm256_unpackhi_epi8(p.b, zero), _mm256_unpackhi_epi8(p.g, zero), _mm256_unpackhi_epi8(p.r, zero), &bh, &gh,
          &rh);
    Vectors4 q = Interleave4(_mm256_packus_epi16(bl, bh), _mm256_packus_epi16(gl, gh), _mm256_packus_epi16(rl, rh), p.a);
    for (int k = 0; k < 4; ++k) q.v[k] = ScreenAlt8(q.v[k], Load(mask + 4 * i + 32 * k));
    Store4(px, q);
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
    Store4(px, Interleave4(ob, og, orr, _mm256_subs_epu8(p.a, _mm256_set1_epi8(2))));
  }
  return i;
}

}  // namespace zc
