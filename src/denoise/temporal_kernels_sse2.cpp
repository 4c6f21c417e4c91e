// The accelerated block kernels: SSE2, rows stepped by the true strides.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "denoise/denoise_kernels.h"

namespace zc {
namespace {

inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  // memcpy reads exactly four bytes at any alignment, so a block at the edge of a picture is not
  // overread.
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline void Store4(uint8_t* p, __m128i v) {
  const int32_t x = _mm_cvtsi128_si32(v);
  std::memcpy(p, &x, 4);
}
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Two 8-byte rows in one register.
inline __m128i LoadRows8(const uint8_t* p, ptrdiff_t stride) {
  const __m128d lo = _mm_castsi128_pd(Load8(p));
  // Fills the upper half from the second row and keeps the first below; the double casts only
  // relabel bits, no value is converted.
  return _mm_castpd_si128(_mm_loadh_pd(lo, reinterpret_cast<const double*>(p + stride)));
}
inline void StoreRows8(uint8_t* p, ptrdiff_t stride, __m128i v) {
  Store8(p, v);
  // Store8 writes the low half only, so the second row is moved down first.
  Store8(p + stride, _mm_unpackhi_epi64(v, v));
}
// Four 4-byte rows in one register.
inline __m128i LoadRows4(const uint8_t* p, ptrdiff_t stride) {
  // Interleaving pairs puts row 0 in bytes 0-3, row 1 in 4-7, row 2 in 8-11 and row 3 in 12-15,
  // the order StoreRows4 relies on.
  const __m128i a = _mm_unpacklo_epi32(Load4(p), Load4(p + stride));
  const __m128i b = _mm_unpacklo_epi32(Load4(p + 2 * stride), Load4(p + 3 * stride));
  return _mm_unpacklo_epi64(a, b);
}
inline void StoreRows4(uint8_t* p, ptrdiff_t stride, __m128i v) {
  Store4(p, v);
  Store4(p + stride, _mm_srli_si128(v, 4));
  Store4(p + 2 * stride, _mm_srli_si128(v, 8));
  Store4(p + 3 * stride, _mm_srli_si128(v, 12));
}

inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
// 0xFF where |a - b| <= limit.
inline __m128i Within(__m128i a, __m128i b, __m128i limit) {
  // SSE2 has no unsigned byte comparison, so the limit is subtracted with saturation and the
  // result tested for zero: with limit 13, a difference of 13 leaves 0 and passes, 14 leaves 1 and
  // fails.
  return _mm_cmpeq_epi8(_mm_subs_epu8(AbsDiff(a, b), limit), _mm_setzero_si128());
}
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  // Works bit by bit, so each mask byte must be 0xFF or 0x00, as Within produces; other values
  // would mix bits of both inputs.
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Two-picture blend of 16 pixels: the rounded mean where |c - r| <= 14.
inline __m128i Blend2(__m128i c, __m128i r) {
  // With c = 100, r = 114 is just accepted and gives 107, while r = 115 leaves 100.
  return Select(Within(c, r, _mm_set1_epi8(14)), _mm_avg_epu8(c, r), c);
}

// Rounded-down mean of bytes.
inline __m128i FloorAvg(__m128i x, __m128i y) {
  return _mm_sub_epi8(_mm_avg_epu8(x, y), _mm_and_si128(_mm_xor_si128(x, y), _mm_set1_epi8(1)));
}

// The weighted means as chains of byte means (exact for all byte inputs):
//   (c + 2a + n + 2) >> 2 = avg(favg(c, n), a)
//   (5c + 3a + 4) >> 3    = avg(c, favg(a, favg(c, a)))
//   (3c + n + 2) >> 2     = avg(c, favg(c, n))
inline __m128i Luma3(__m128i c, __m128i a, __m128i n) {
  const __m128i lim = _mm_set1_epi8(13);
  const __m128i ca = Within(c, a, lim), cn = Within(c, n, lim);
  const __m128i cnMean = FloorAvg(c, n);
  // Staying in bytes keeps 16 pixels per register. For c = 100, a = 110, n = 104: cnMean is 102
  // and both is 106, equal to (100 + 220 + 104 + 2) >> 2.
  const __m128i both = _mm_avg_epu8(cnMean, a);
  // Same pixels with n rejected: the inner means are 105 and 107, giving 104, equal to (500 + 330
  // + 4) >> 3. Rounding either inner mean up could break this equality.
  const __m128i prevOnly = _mm_avg_epu8(c, FloorAvg(a, FloorAvg(c, a)));
  const __m128i nextOnly = _mm_avg_epu8(c, cnMean);
  return Select(ca, Select(cn, both, prevOnly), Select(cn, nextOnly, c));
}

inline __m128i Chroma3(__m128i c, __m128i a, __m128i n) {
  const __m128i lim = _mm_set1_epi8(13);
  const __m128i ca = Within(c, a, lim), cn = Within(c, n, lim);
  const __m128i both = _mm_avg_epu8(FloorAvg(c, n), a);
  // Only the case with both neighbours matches Luma3; a single accepted neighbour counts as much
  // as c, and with none c passes through.
  return Select(ca, Select(cn, both, _mm_avg_epu8(c, a)), Select(cn, _mm_avg_epu8(c, n), c));
}

}  // namespace

int TFOneBlock2_SSE2(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef) {
  // Widening the strides first makes the row offsets pointer-sized products, not int ones.
  const ptrdiff_t sc = strideCur, sr = strideRef;
  // Filters an 8x8 block in place, two rows per register; both rows are loaded before either is
  // stored, and ref is only read.
  for (int i = 0; i < 8; i += 2)
    StoreRows8(cur + i * sc, sc, Blend2(LoadRows8(cur + i * sc, sc), LoadRows8(ref + i * sr, sr)));
  return 0;
}

int TFOneChrBlock2_SSE2(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV,
                                    int strideCur, int strideRef) {
  // A 4x4 chroma block fills one register, so each plane takes one blend, and U and V are accepted
  // or rejected independently.
  StoreRows4(curU, strideCur, Blend2(LoadRows4(curU, strideCur), LoadRows4(refU, strideRef)));
  StoreRows4(curV, strideCur, Blend2(LoadRows4(curV, strideCur), LoadRows4(refV, strideRef)));
  return 0;
}

// prev and next share strideRef, so both reference pictures must have the same row layout.
int TFOneBlock3_SSE2(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur,
                                 int strideRef) {
  const ptrdiff_t sc = strideCur, sr = strideRef;
  for (int i = 0; i < 8; i += 2)
    StoreRows8(cur + i * sc, sc,
               Luma3(LoadRows8(cur + i * sc, sc), LoadRows8(prev + i * sr, sr),
                     LoadRows8(next + i * sr, sr)));
  return 0;
}

// The next planes come after both cur/prev pairs; all six pointers have the same type, so the
// compiler won't catch a swapped argument.
int TFOneChrBlock3_SSE2(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV,
                                    uint8_t* nextU, uint8_t* nextV, int strideCur, int strideRef) {
  StoreRows4(curU, strideCur,
             Chroma3(LoadRows4(curU, strideCur), LoadRows4(prevU, strideRef), LoadRows4(nextU, strideRef)));
  StoreRows4(curV, strideCur,
             Chroma3(LoadRows4(curV, strideCur), LoadRows4(prevV, strideRef), LoadRows4(nextV, strideRef)));
  return 0;
}

}  // namespace zc
