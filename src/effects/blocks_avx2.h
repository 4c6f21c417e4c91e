// The per-channel operations of blocks.h on sixteen 16-bit lanes holding
// byte values 0..255; the AVX2 twin of blocks_sse2.h, lane for lane the same
// results as the scalar forms.  Every function carries the avx2 target, so
// the header may also be included by files built without -mavx2 (callers
// must have checked the processor first).
#ifndef ZC_EFFECTS_BLOCKS_AVX2_H
#define ZC_EFFECTS_BLOCKS_AVX2_H

#include <immintrin.h>
#include <cstdint>

#define ZC_AVX2_INLINE static inline __attribute__((target("avx2")))

namespace zc {
namespace avx2 {

ZC_AVX2_INLINE __m256i Const16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// Bytes widened to 16-bit lanes (within each 128-bit half, as the unpack
// instructions do) and back with unsigned saturation.
ZC_AVX2_INLINE __m256i WidenLo(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
ZC_AVX2_INLINE __m256i WidenHi(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
ZC_AVX2_INLINE __m256i Narrow(__m256i lo, __m256i hi) { return _mm256_packus_epi16(lo, hi); }

ZC_AVX2_INLINE __m256i Invert16(__m256i x) { return _mm256_sub_epi16(Const16(255), x); }
ZC_AVX2_INLINE __m256i MinU16_255(__m256i x) { return _mm256_sub_epi16(x, _mm256_subs_epu16(x, Const16(255))); }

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

// ColorBurn(a, m) with recip = RecipTable[m] per lane.
ZC_AVX2_INLINE __m256i ColorBurn16(__m256i a, __m256i m, __m256i recip) {
  const __m256i v = Invert16(MinU16_255(MulRecip16(Invert16(a), recip)));
  return _mm256_andnot_si256(_mm256_cmpeq_epi16(m, _mm256_setzero_si256()), v);
}

// ColorDodge(a, d) with recip = RecipTable[255 - d] per lane.
ZC_AVX2_INLINE __m256i ColorDodge16(__m256i a, __m256i d, __m256i recip) {
  const __m256i v = MinU16_255(MulRecip16(a, recip));
  return _mm256_blendv_epi8(v, Const16(255), _mm256_cmpeq_epi16(d, Const16(255)));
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
