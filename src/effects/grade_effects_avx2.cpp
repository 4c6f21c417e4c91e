#include "frame/intrin.h"

#include "effects/grade_effects_kernels.h"

namespace zc {

namespace {

inline __m256i C16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Byte-wise min(255, x + m - ((x m) >> 8)) without widening: the high bytes
// of the products of the even and the odd bytes each from one 16-bit
// product; m - ((x m) >> 8) lies in 0 .. m, so the byte subtraction is exact
// and the saturating addition gives the minimum with 255.
inline __m256i ScreenAlt8(__m256i x, __m256i m) {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i pe = _mm256_mullo_epi16(_mm256_and_si256(x, lowBytes), _mm256_and_si256(m, lowBytes));
  const __m256i po = _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), _mm256_srli_epi16(m, 8));
  const __m256i hi = _mm256_or_si256(_mm256_srli_epi16(pe, 8), _mm256_andnot_si256(lowBytes, po));
  return _mm256_adds_epu8(x, _mm256_sub_epi8(m, hi));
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

// Type 13 works on 16 pixels in 16-bit lanes: lane 2k holds pixel k of the
// first 8, lane 2k + 1 pixel k of the second 8 (two per 32-bit lane).
struct Channels16 {
  __m256i b, g, r, a;
};
__attribute__((always_inline)) inline Channels16 Split16(const uint8_t* p) {
  // low: blue and green of pixel k in the low half of 32-bit lane k, those of
  // pixel 8 + k in the high half, which the load 2 bytes early has there;
  // high: red and the fourth byte the same way, pixel k's from the load 2
  // bytes late.  All loads stay inside the 16 pixels.
  const __m256i low = _mm256_blend_epi16(Load(p), Load(p + 30), 0xAA);
  const __m256i high = _mm256_blend_epi16(Load(p + 2), Load(p + 32), 0xAA);
  const __m256i bytes = C16(0xFF);
  return {_mm256_and_si256(low, bytes), _mm256_srli_epi16(low, 8), _mm256_and_si256(high, bytes),
          _mm256_srli_epi16(high, 8)};
}

// The lift (SqrtTable[y] - y) << 8 of 32 values (two vectors of 16-bit
// lanes, y below 256) from its piecewise-linear rows: (2 l, scale) against
// (slope, base) in one multiply-add, the low byte dropped.
struct LiftConsts {
  __m256i slope, scale, base, offset;
};
__attribute__((always_inline)) inline void Lift16(__m256i y0, __m256i y1, const LiftConsts& k, __m256i* lift0,
                                                  __m256i* lift1) {
  const __m256i u = _mm256_add_epi8(_mm256_packus_epi16(y0, y1), k.offset);
  const __m256i h = _mm256_and_si256(_mm256_srli_epi16(u, 4), _mm256_set1_epi8(15));
  const __m256i l2 = _mm256_and_si256(_mm256_slli_epi16(u, 1), _mm256_set1_epi8(30));
  const __m256i a = _mm256_shuffle_epi8(k.slope, h), c = _mm256_shuffle_epi8(k.scale, h);
  const __m256i d = _mm256_shuffle_epi8(k.base, h);
  const __m256i keep = C16(static_cast<int>(0xFF00));
  *lift0 = _mm256_and_si256(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(l2, c), _mm256_unpacklo_epi8(a, d)), keep);
  *lift1 = _mm256_and_si256(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(l2, c), _mm256_unpackhi_epi8(a, d)), keep);
}

// Soft light of 16 lanes: y the graded value, lift8 its lift << 8, m the
// mask byte.  d = ((256 - y) y 2 (m - 128)) >> 16 below 128 and
// (lift 2 (m - 128)) >> 8 from 128 on: one high product of the picked factor
// (m - 128 is negative in both bytes exactly below 128); then
// y + ((d 102) >> 8) as another.
__attribute__((always_inline)) inline __m256i SoftLight16(__m256i y, __m256i lift8, __m256i m, __m256i w102) {
  const __m256i dm = _mm256_sub_epi16(m, C16(128));
  const __m256i dark = _mm256_mullo_epi16(_mm256_sub_epi16(C16(256), y), y);
  const __m256i d = _mm256_mulhi_epi16(_mm256_blendv_epi8(lift8, dark, dm), _mm256_add_epi16(dm, dm));
  return _mm256_add_epi16(y, _mm256_mulhi_epi16(d, w102));
}

// Step 5 on 16 lanes: v = j - (j > 128), v + ((2 (v - 4 L) mul) >> 16),
// clamped by the final byte packing.
__attribute__((always_inline)) inline __m256i Groups13(__m256i j, __m256i pivot8, __m256i mul) {
  const __m256i v = _mm256_add_epi16(j, _mm256_cmpgt_epi16(j, C16(128)));
  return _mm256_add_epi16(v, _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_add_epi16(v, v), pivot8), mul));
}

// 8 (b + 2 g + r) >> 4.
__attribute__((always_inline)) inline __m256i Pivot8(__m256i b, __m256i g, __m256i r) {
  const __m256i s = _mm256_add_epi16(_mm256_add_epi16(b, r), _mm256_add_epi16(g, g));
  return _mm256_and_si256(_mm256_srli_epi16(s, 1), C16(0xFFF8));
}

// Back to 16 pixels: each byte from its lane, the 16-bit values clamped.
__attribute__((always_inline)) inline void Store16(uint8_t* p, __m256i b, __m256i g, __m256i r, __m256i a) {
  const __m256i bg = _mm256_packus_epi16(b, g), ra = _mm256_packus_epi16(r, a);
  // Bytes 0 .. 7 of a half hold lanes 0 .. 7 of the first vector, 8 .. 15
  // those of the second; even lanes are the first 8 pixels.
  constexpr char Z = -128;
  const __m256i even0 = _mm256_setr_epi8(0, 8, Z, Z, 2, 10, Z, Z, 4, 12, Z, Z, 6, 14, Z, Z, 0, 8, Z, Z, 2, 10, Z, Z, 4,
                                         12, Z, Z, 6, 14, Z, Z);
  const __m256i even1 = _mm256_setr_epi8(Z, Z, 0, 8, Z, Z, 2, 10, Z, Z, 4, 12, Z, Z, 6, 14, Z, Z, 0, 8, Z, Z, 2, 10, Z,
                                         Z, 4, 12, Z, Z, 6, 14);
  const __m256i odd0 = _mm256_setr_epi8(1, 9, Z, Z, 3, 11, Z, Z, 5, 13, Z, Z, 7, 15, Z, Z, 1, 9, Z, Z, 3, 11, Z, Z, 5,
                                        13, Z, Z, 7, 15, Z, Z);
  const __m256i odd1 = _mm256_setr_epi8(Z, Z, 1, 9, Z, Z, 3, 11, Z, Z, 5, 13, Z, Z, 7, 15, Z, Z, 1, 9, Z, Z, 3, 11, Z,
                                        Z, 5, 13, Z, Z, 7, 15);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                      _mm256_or_si256(_mm256_shuffle_epi8(bg, even0), _mm256_shuffle_epi8(ra, even1)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32),
                      _mm256_or_si256(_mm256_shuffle_epi8(bg, odd0), _mm256_shuffle_epi8(ra, odd1)));
}

}  // namespace

int64_t Effect12Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const Type12Mul& t) {
  // v = min(j + offset, 255) is a saturating byte addition for offsets 0 .. 255.
  if (t.offset < 0 || t.offset > 255) return 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i offset = _mm256_set1_epi8(static_cast<char>(t.offset));
  const __m256i baseMul = C16(t.baseMul), groupMul = C16(t.groupMul);
  // min(v + ((v - 128) baseMul >> 16), 255).
  const auto base = [&](__m256i v) {
    return _mm256_min_epi16(_mm256_add_epi16(v, _mm256_mulhi_epi16(_mm256_sub_epi16(v, C16(128)), baseMul)), C16(255));
  };
  // The luma group of the pixel before the table (from j): b + ((b - 4 L) groupMul >> 16).
  const auto group = [&](__m256i jb, __m256i jg, __m256i jr, __m256i vb, __m256i vg, __m256i vr, __m256i* ob,
                         __m256i* og, __m256i* orr) {
    const __m256i s = _mm256_add_epi16(_mm256_add_epi16(jb, jr), _mm256_add_epi16(jg, jg));
    const __m256i pivot = _mm256_and_si256(_mm256_srli_epi16(s, 2), C16(0xFFFC));
    const __m256i b = base(vb), g = base(vg), r = base(vr);
    *ob = _mm256_add_epi16(b, _mm256_mulhi_epi16(_mm256_sub_epi16(b, pivot), groupMul));
    *og = _mm256_add_epi16(g, _mm256_mulhi_epi16(_mm256_sub_epi16(g, pivot), groupMul));
    *orr = _mm256_add_epi16(r, _mm256_mulhi_epi16(_mm256_sub_epi16(r, pivot), groupMul));
  };
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint8_t* px = frame + 4 * i;
    const Bytes4 p = Deinterleave4(px);
    const __m256i vb = _mm256_adds_epu8(p.b, offset), vg = _mm256_adds_epu8(p.g, offset);
    const __m256i vr = _mm256_adds_epu8(p.r, offset);
    __m256i bl, gl, rl, bh, gh, rh;
    group(_mm256_unpacklo_epi8(p.b, zero), _mm256_unpacklo_epi8(p.g, zero), _mm256_unpacklo_epi8(p.r, zero),
          _mm256_unpacklo_epi8(vb, zero), _mm256_unpacklo_epi8(vg, zero), _mm256_unpacklo_epi8(vr, zero), &bl, &gl,
          &rl);
    group(_mm256_unpackhi_epi8(p.b, zero), _mm256_unpackhi_epi8(p.g, zero), _mm256_unpackhi_epi8(p.r, zero),
          _mm256_unpackhi_epi8(vb, zero), _mm256_unpackhi_epi8(vg, zero), _mm256_unpackhi_epi8(vr, zero), &bh, &gh,
          &rh);
    Vectors4 q = Interleave4(_mm256_packus_epi16(bl, bh), _mm256_packus_epi16(gl, gh), _mm256_packus_epi16(rl, rh), p.a);
    for (int k = 0; k < 4; ++k) q.v[k] = ScreenAlt8(q.v[k], Load(mask + 4 * i + 32 * k));
    Store4(px, q);
  }
  return i;
}

namespace {

struct Type13Vectors {
  __m256i lighten[3], exclusionShifted[3], exclusionK[3], w1, w2, baseMul;
  LiftConsts lift;
  __m256i softMul, groupMul;
};

__m256i Broadcast16Bytes(const void* p) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i*>(p)));
}

// Steps 1 to 3 and the lift of 32 pixels: y[0 .. 5] the graded blue, green
// and red of pixels 0 .. 15 and 16 .. 31 in turn, y[6 .. 11] their lifts.
// Each step runs over all six vectors before the next, so that independent
// chains sit side by side in the scheduler.
__attribute__((always_inline)) inline void GradeBlock(const uint8_t* px, const Type13Vectors& k, __m256i* y) {
  const Channels16 p0 = Split16(px), p1 = Split16(px + 64);
  const __m256i x[6] = {p0.b, p1.b, p0.g, p1.g, p0.r, p1.r};
  __m256i s1[6], t[6];
  for (int v = 0; v < 6; ++v) t[v] = _mm256_mullo_epi16(_mm256_subs_epu16(k.lighten[v >> 1], x[v]), k.w1);
  for (int v = 0; v < 6; ++v) s1[v] = _mm256_add_epi16(x[v], _mm256_srai_epi16(_mm256_sub_epi16(t[v], x[v]), 8));
  for (int v = 0; v < 6; ++v) t[v] = _mm256_mullo_epi16(_mm256_mulhi_epu16(s1[v], k.exclusionShifted[v >> 1]), k.w2);
  for (int v = 0; v < 6; ++v) t[v] = _mm256_sub_epi16(_mm256_sub_epi16(k.exclusionK[v >> 1], s1[v]), t[v]);
  for (int v = 0; v < 6; ++v) s1[v] = _mm256_add_epi16(s1[v], _mm256_srai_epi16(t[v], 8));
  for (int v = 0; v < 6; ++v)
    y[v] = _mm256_min_epi16(_mm256_add_epi16(s1[v], _mm256_mulhi_epi16(_mm256_add_epi16(s1[v], C16(-128)), k.baseMul)),
                            C16(255));
  for (int c = 0; c < 3; ++c) Lift16(y[2 * c], y[2 * c + 1], k.lift, &y[6 + 2 * c], &y[7 + 2 * c]);
}

// Steps 4 and 5 of the 32 pixels GradeBlock graded, written back.
__attribute__((always_inline)) inline void FinishBlock(uint8_t* px, const uint8_t* mk, const Type13Vectors& k,
                                                       const __m256i* y) {
  const Channels16 m0 = Split16(mk), m1 = Split16(mk + 64);
  const __m256i m[6] = {m0.b, m1.b, m0.g, m1.g, m0.r, m1.r};
  __m256i j[6];
  for (int v = 0; v < 6; ++v) j[v] = SoftLight16(y[v], y[6 + v], m[v], k.softMul);
  for (int h = 0; h < 2; ++h) {
    uint8_t* p = px + 64 * h;
    const __m256i pivot = Pivot8(j[h], j[2 + h], j[4 + h]);
    // Steps 1 and 2 on the fourth byte with component 0: max(A - 2, 0).
    const __m256i a =
        _mm256_subs_epu16(_mm256_srli_epi16(_mm256_blend_epi16(Load(p + 2), Load(p + 32), 0xAA), 8), C16(2));
    Store16(p, Groups13(j[h], pivot, k.groupMul), Groups13(j[2 + h], pivot, k.groupMul),
            Groups13(j[4 + h], pivot, k.groupMul), a);
  }
}

}  // namespace

int64_t Effect13Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const Type13Arith& ta) {
  if (n < 32) return 0;
  Type13Vectors k;
  for (int c = 0; c < 3; ++c) {
    k.lighten[c] = C16(ta.lighten[c]);
    k.exclusionShifted[c] = C16(ta.exclusionShifted[c]);
    k.exclusionK[c] = C16(ta.exclusionK[c]);
  }
  k.w1 = C16(ta.w1);
  k.w2 = C16(ta.w2);
  k.baseMul = C16(ta.baseMul);
  k.lift = {Broadcast16Bytes(ta.liftSlope), Broadcast16Bytes(ta.liftScale), Broadcast16Bytes(ta.liftBase),
            _mm256_set1_epi8(static_cast<char>(ta.liftOffset))};
  k.softMul = C16(ta.softMul);
  k.groupMul = C16(ta.groupMul);
  // Two stages a block apart: steps 1 to 3 of one block run beside steps 4
  // and 5 of the block before, so that their long dependency chains overlap.
  alignas(32) __m256i graded[2][12];
  GradeBlock(frame, k, graded[0]);
  int64_t i = 32;
  for (; i + 32 <= n; i += 32) {
    GradeBlock(frame + 4 * i, k, graded[(i >> 5) & 1]);
    FinishBlock(frame + 4 * (i - 32), mask + 4 * (i - 32), k, graded[((i >> 5) & 1) ^ 1]);
  }
  FinishBlock(frame + 4 * (i - 32), mask + 4 * (i - 32), k, graded[((i >> 5) & 1) ^ 1]);
  return i;
}

}  // namespace zc
