#include "frame/intrin.h"

#include "effects/blocks_avx2.h"
#include "effects/sketch_effects_kernels.h"

namespace zc {

namespace {

// Two vectors of eight 32-bit lanes (values < 65536) to sixteen 16-bit lanes
// in order.
inline __m256i Pack32To16(__m256i a, __m256i b) {
  // The pack leaves the quadwords as a0-3, b0-3, a4-7, b4-7; 0xD8 selects 0, 2, 1, 3 and so puts
  // all of a before b.
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
}

// The sketch rows keep sixteen pixels in 16-bit lanes in the order the
// in-lane unpacks give: lanes 0 .. 7 hold pixels 0 .. 3 and 8 .. 11, lanes
// 8 .. 15 pixels 4 .. 7 and 12 .. 15.  Every step between loading and
// storing works lane by lane, so no step needs a shuffle across the 128-bit
// halves.

// Byte 0 of each of sixteen pixels (two vectors).
inline __m256i Channel0(__m256i p0, __m256i p1) {
  const __m256i ff = _mm256_set1_epi32(0xFF);
  return _mm256_packus_epi32(_mm256_and_si256(p0, ff), _mm256_and_si256(p1, ff));
}

// Blue, green and red of sixteen pixels (two vectors): per half, the bytes
// grouped by channel, then the two vectors' groups side by side.
struct Bgr16 {
  __m256i b, g, r;
};
inline Bgr16 SplitBgr(__m256i p0, __m256i p1) {
  const __m256i shuf = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                        13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i q0 = _mm256_shuffle_epi8(p0, shuf), q1 = _mm256_shuffle_epi8(p1, shuf);
  // Half 0: b0-3 b8-11 g0-3 g8-11 (half 1 the same for 4-7 and 12-15), then r and a.
  const __m256i bg = _mm256_unpacklo_epi32(q0, q1), ra = _mm256_unpackhi_epi32(q0, q1);
  const __m256i z = _mm256_setzero_si256();
  return {_mm256_unpacklo_epi8(bg, z), _mm256_unpackhi_epi8(bg, z), _mm256_unpacklo_epi8(ra, z)};
}

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i Load16Bytes(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline __m256i C16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// Sixteen bytes of a row in the rows' lane order.
inline __m256i LoadRowBytes(const uint8_t* p) {
  constexpr char Z = -128;
  const __m256i order = _mm256_setr_epi8(0, Z, 1, Z, 2, Z, 3, Z, 8, Z, 9, Z, 10, Z, 11, Z, 4, Z, 5, Z, 6, Z, 7, Z, 12, Z,
                                         13, Z, 14, Z, 15, Z);
  return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), order);
}

// A knot curve on 16-bit lanes 0..255: K[i] + ((K[i + 1] - K[i]) f) >> 4 with
// i = v >> 4, f = v & 15; knots[16] repeats knots[15], so the last sixteen
// entries stay flat.
struct Knots {
  // lo holds knots 0 to 15 and hi knots 1 to 16, so one index fetches both ends of a segment.
  __m256i lo, hi;
};
inline Knots MakeKnots(const uint8_t* k17) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k17));
  // This load ends exactly at the seventeenth entry, which is why the arrays need the repeated
  // last knot.
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k17 + 1));
  return {_mm256_broadcastsi128_si256(a), _mm256_broadcastsi128_si256(b)};
}
inline __m256i Curve(const Knots& k, __m256i v) {
  // Setting bit 15 makes the shuffle write zero to each lane's high byte, so the fetched knots
  // arrive already widened. With kSketchKnots6, v = 40 gives index 2 and f = 8, hence 9 + ((21 -
  // 9) * 8 >> 4) = 15.
  const __m256i idx = _mm256_or_si256(_mm256_srli_epi16(v, 4), C16(0x8000 - 0x10000));
  const __m256i f = _mm256_and_si256(v, C16(15));
  const __m256i a = _mm256_shuffle_epi8(k.lo, idx);
  const __m256i b = _mm256_shuffle_epi8(k.hi, idx);
  return avx2::KnotInterp16(a, _mm256_sub_epi16(b, a), f);
}

// ColorDodge(a, d) with RecipTable[255 - d] from the division form (the
// lanes widened and packed back within each half, so their order stays).
inline __m256i Dodge(__m256i a, __m256i d) {
  const __m256i n = avx2::Invert16(d);
  const __m256i z = _mm256_setzero_si256();
  const __m256i r = _mm256_packus_epi32(avx2::RecipDiv32(_mm256_unpacklo_epi16(n, z)),
                                        avx2::RecipDiv32(_mm256_unpackhi_epi16(n, z)));
  return avx2::ColorDodge16(a, d, r);
}

// Sixteen 16-bit lanes in the rows' order to sixteen pixels
// B | G << 8 | R << 16 | 255 << 24: the in-lane interleave puts pixels 0 .. 7
// in the first vector and 8 .. 15 in the second.
inline void StorePixels(uint8_t* px, __m256i b, __m256i g, __m256i r) {
  const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
  const __m256i ra = _mm256_or_si256(r, C16(0xFF00 - 0x10000));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_unpacklo_epi16(bg, ra));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 32), _mm256_unpackhi_epi16(bg, ra));
}

}  // namespace

void BoxColUpdate_AVX2(uint16_t* col, const uint8_t* add, const uint8_t* sub, int W) {
  int x = 0;
  for (; x + 16 <= W; x += 16) {
    // Adding before subtracting briefly holds k + 1 rows, at most 50 * 255 = 12750 for k = 49,
    // well within a lane.
    __m256i c = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + x)), Load16Bytes(add + x));
    if (sub) c = _mm256_sub_epi16(c, Load16Bytes(sub + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(col + x), c);
  }
  // Unlike the luma and row functions, this one handles the last W % 16 columns itself.
  for (; x < W; ++x) col[x] = static_cast<uint16_t>(col[x] + add[x] - (sub ? sub[x] : 0));
}

// S(x) = S(x - 1) + col[x + r] - col[x - r - 1], sixteen at a time: the
// differences (at most the largest column sum, so 16-bit) widened to 32 bits
// and summed with an in-register prefix sum per 128-bit half, the low
// half's total carried into the high half; each mean is the high 32 bits of
// S * M.  Only the running sum crosses from one step to the next.
void BoxRowMeans_AVX2(const uint16_t* col, int W, int k, uint32_t M, uint8_t* out) {
  const int r = (k - 1) / 2;
  const int last = W - 1 - r;
  uint32_t S = 0;
  for (int x = 0; x < k; ++x) S += col[x];
  out[r] = static_cast<uint8_t>((static_cast<uint64_t>(S) * M) >> 32);
  const __m256i m = _mm256_set1_epi32(static_cast<int>(M));
  const __m256i top = _mm256_set1_epi32(7);
  // Prefix sum of eight 32-bit lanes.
  const auto prefix = [](__m256i v) {
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    return _mm256_add_epi32(v, _mm256_shuffle_epi32(_mm256_permute2x128_si256(v, v, 0x08), 0xFF));
  };
  const auto mean = [&m](__m256i s) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(s, m), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(s, 32), m);
    return _mm256_blend_epi32(even, odd, 0xAA);
  };
  __m256i carry = _mm256_set1_epi32(static_cast<int>(S));
  int x = r + 1;
  for (; x + 16 <= last + 1; x += 16) {
    const __m256i d = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + x + r)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + x - r - 1)));
    const __m256i p0 = prefix(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(d)));
    const __m256i p1 = prefix(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(d, 1)));
    const __m256i t0 = _mm256_permutevar8x32_epi32(p0, top);
    const __m256i s0 = _mm256_add_epi32(p0, carry);
    const __m256i c1 = _mm256_add_epi32(carry, t0);
    const __m256i s1 = _mm256_add_epi32(p1, c1);
    carry = _mm256_add_epi32(c1, _mm256_permutevar8x32_epi32(p1, top));
    // 16 means in order as 16-bit lanes, then as bytes.
    const __m256i q = _mm256_permute4x64_epi64(_mm256_packus_epi32(mean(s0), mean(s1)), 0xD8);
    const __m256i b = _mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(b));
  }
  S = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(carry)));
  for (; x <= last; ++x) {
    S += col[x + r];
    S -= col[x - r - 1];
    out[x] = static_cast<uint8_t>((static_cast<uint64_t>(S) * M) >> 32);
  }
}

// 255 - ((29 B + 150 G + 76 R) >> 8); the weighted sum is below 65536.
int64_t InvertedLuma_AVX2(const uint8_t* frame, int64_t n, uint8_t* grey) {
  const __m256i br = _mm256_set1_epi32(29 | (76 << 16));
  // The upper weight of each pair is 0, so the fourth byte adds nothing to the luma.
  const __m256i ga = _mm256_set1_epi32(150);
  const __m256i m = _mm256_set1_epi32(0x00FF00FF);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i y[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i p = Load(frame + 4 * (i + 8 * h));
      // Bytes 0 and 2 are weighted in one multiply-add, bytes 1 and 3 in the other. B = 10, G =
      // 20, R = 30 sums to 5570, giving luma 21 and a stored 234.
      const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(p, m), br),
                                         _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(p, 8), m), ga));
      y[h] = _mm256_srli_epi32(s, 8);
    }
    const __m256i v = _mm256_sub_epi16(C16(255), Pack32To16(y[0], y[1]));
    // Packing v with itself repeats each half's eight bytes; 0x08 moves quadwords 0 and 2 to the
    // bottom, where the sixteen results are stored.
    const __m256i b = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + i), _mm256_castsi256_si128(b));
  }
  return i;
}

int Row6_AVX2(uint8_t* px, const uint8_t* grey, const uint8_t* d, const uint8_t* m0, const uint8_t* m1, int W) {
  const Knots k6 = MakeKnots(kSketchKnots6);
  const __m256i w50 = avx2::Weight16(50), w78 = avx2::Weight16(78), w80 = avx2::Weight16(80), w48 = avx2::Weight16(48);
  int x = 0;
  for (; x + 16 <= W; x += 16) {
    const __m256i Y = avx2::Invert16(LoadRowBytes(grey + x));
    const __m256i t = Curve(k6, Dodge(Y, LoadRowBytes(d + x)));
    const __m256i mb = Channel0(Load(m0 + 4 * x), Load(m0 + 4 * x + 32));
    const __m256i sb = Channel0(Load(m1 + 4 * x), Load(m1 + 4 * x + 32));
    const __m256i u = avx2::Mix16(avx2::Multiply16(mb, t), w50, t, w78);
    const __m256i o = avx2::Mix16(avx2::Screen16(sb, u), w80, u, w48);
    StorePixels(px + 4 * x, o, o, o);
  }
  return x;
}

// MaskOver(s, m) = ((255 - m) s + m m) >> 8; the sum is at most 65025.
static inline __m256i MaskOver16(__m256i s, __m256i m) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(C16(255), m), s), _mm256_mullo_epi16(m, m)), 8);
}
// (t 15 + c 113) >> 7, at most 255; w15 and w113 the two weights.
static inline __m256i Keep113(__m256i t, __m256i c, __m256i w15, __m256i w113) {
  return avx2::Mix16(t, w15, c, w113);
}

int Row3_AVX2(uint8_t* px, const uint8_t* grey, const uint8_t* d, const uint8_t* m0, const uint8_t* m1, int W) {
  const Knots pre = MakeKnots(kSketchKnots3Pre), kb = MakeKnots(kSketchKnots3B), kg = MakeKnots(kSketchKnots3G),
              kr = MakeKnots(kSketchKnots3R);
  const __m256i w15 = avx2::Weight16(15), w113 = avx2::Weight16(113);
  int x = 0;
  for (; x + 16 <= W; x += 16) {
    const Bgr16 p = SplitBgr(Load(px + 4 * x), Load(px + 4 * x + 32));
    const Bgr16 a = SplitBgr(Load(m0 + 4 * x), Load(m0 + 4 * x + 32));
    const Bgr16 c = SplitBgr(Load(m1 + 4 * x), Load(m1 + 4 * x + 32));
    const __m256i b0 = p.b, g0 = p.g, r0 = p.r;
    const __m256i Y = avx2::Invert16(LoadRowBytes(grey + x));
    const __m256i tb = Curve(pre, Dodge(b0, LoadRowBytes(d + x)));
    const __m256i ty = Curve(pre, Y);
    const __m256i vb = _mm256_srli_epi16(_mm256_mullo_epi16(a.b, Keep113(tb, b0, w15, w113)), 8);
    const __m256i vg = _mm256_srli_epi16(_mm256_mullo_epi16(a.g, Keep113(ty, g0, w15, w113)), 8);
    const __m256i vr = _mm256_srli_epi16(_mm256_mullo_epi16(a.r, Keep113(ty, r0, w15, w113)), 8);
    StorePixels(px + 4 * x, MaskOver16(Curve(kb, vb), c.b), MaskOver16(Curve(kg, vg), c.g), MaskOver16(Curve(kr, vr), c.r));
  }
  return x;
}

}  // namespace zc
