#include <immintrin.h>

#include "effects/grade_effects_kernels.h"

namespace zc {

namespace {

inline __m256i C16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Byte `shift / 8` of sixteen pixels (two vectors) as 16-bit lanes in order.
inline __m256i Channel(__m256i p0, __m256i p1, int shift) {
  const __m256i ff = _mm256_set1_epi32(0xFF);
  const __m128i s = _mm_cvtsi32_si128(shift);
  const __m256i a = _mm256_and_si256(_mm256_srl_epi32(p0, s), ff);
  const __m256i b = _mm256_and_si256(_mm256_srl_epi32(p1, s), ff);
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
}

// Sixteen pixels from 16-bit lanes b, g, r, a (a already shifted to the high
// byte of its lane).
inline void StorePixels(uint8_t* px, __m256i b, __m256i g, __m256i r, __m256i aHigh) {
  const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
  const __m256i ra = _mm256_or_si256(r, aHigh);
  const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// clamp(v + floor((v - pivot) f / 2^23)) with f split as hi 2^s + lo; the
// lane bounds are checked where the split is made.
inline __m256i Curve(__m256i v, __m256i pivot, const GradeSplit& sp) {
  const __m256i a = _mm256_sub_epi16(v, pivot);
  const __m256i t = _mm256_mulhi_epi16(_mm256_slli_epi16(a, 16 - sp.shift), C16(sp.lo));
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, C16(sp.hi)), t);
  const __m128i s = _mm_cvtsi32_si128(23 - sp.shift);
  const __m256i r = _mm256_add_epi16(v, _mm256_sra_epi16(sum, s));
  return _mm256_min_epi16(_mm256_max_epi16(r, _mm256_setzero_si256()), C16(255));
}

inline __m256i Base(__m256i j, const GradeArith& g) {
  if (g.identityBase) return _mm256_add_epi16(j, _mm256_cmpgt_epi16(j, C16(128)));
  return Curve(_mm256_min_epi16(_mm256_add_epi16(j, C16(g.offset)), C16(255)), C16(128), g.base);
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
inline __m256i SoftLight16(__m256i e, __m256i m) {
  const __m256i x = _mm256_and_si256(e, C16(0xFF));
  const __m256i lift = _mm256_srli_epi16(e, 8);
  const __m256i dm2 = _mm256_slli_epi16(_mm256_sub_epi16(m, C16(128)), 1);
  const __m256i dark = _mm256_mulhi_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(C16(256), x), x), dm2);
  const __m256i light = _mm256_srai_epi16(_mm256_mullo_epi16(lift, dm2), 8);
  const __m256i d = _mm256_blendv_epi8(light, dark, _mm256_cmpgt_epi16(C16(128), m));
  return _mm256_add_epi16(x, _mm256_srai_epi16(_mm256_mullo_epi16(d, C16(102)), 8));
}

}  // namespace

int64_t Effect12Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const GradeArith& ga) {
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint8_t* px = frame + 4 * i;
    const __m256i p0 = Load(px), p1 = Load(px + 32);
    const __m256i b = Channel(p0, p1, 0), g = Channel(p0, p1, 8), r = Channel(p0, p1, 16);
    const __m256i aHigh = _mm256_slli_epi16(Channel(p0, p1, 24), 8);
    const __m256i pivot = Pivot(b, g, r);
    StorePixels(px, Curve(Base(b, ga), pivot, ga.group), Curve(Base(g, ga), pivot, ga.group),
                Curve(Base(r, ga), pivot, ga.group), aHigh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), ScreenAlt8(Load(px), Load(mask + 4 * i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 32), ScreenAlt8(Load(px + 32), Load(mask + 4 * i + 32)));
  }
  return i;
}

int64_t Effect13Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const uint16_t* const pre[3],
                            const GradeArith& ga) {
  const __m256i two = _mm256_set1_epi32(0x02000000);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint8_t* px = frame + 4 * i;
    const __m256i m0 = Load(mask + 4 * i), m1 = Load(mask + 4 * i + 32);
    const __m256i b = SoftLight16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pre[0] + i)), Channel(m0, m1, 0));
    const __m256i g = SoftLight16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pre[1] + i)), Channel(m0, m1, 8));
    const __m256i r = SoftLight16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pre[2] + i)), Channel(m0, m1, 16));
    // Steps 1 and 2 on the fourth byte with component 0: max(A - 2, 0).
    const __m256i a0 = _mm256_subs_epu8(Load(px), two), a1 = _mm256_subs_epu8(Load(px + 32), two);
    const __m256i aHigh = _mm256_slli_epi16(Channel(a0, a1, 24), 8);
    const __m256i pivot = Pivot(b, g, r);
    StorePixels(px, Curve(Base(b, ga), pivot, ga.group), Curve(Base(g, ga), pivot, ga.group),
                Curve(Base(r, ga), pivot, ga.group), aHigh);
  }
  return i;
}

}  // namespace zc
