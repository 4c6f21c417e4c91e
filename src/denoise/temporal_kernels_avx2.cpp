// The block kernels in 256-bit lanes: four 8-byte luma rows per register, or
// the four 4-byte rows of both chroma planes; the choices by byte blends.
// The same arithmetic as the SSE2 kernels, so the same bytes.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "denoise/denoise_kernels.h"

namespace zc {
namespace {

// Applies the two- and three-picture blends to many pixels at once, either on single blocks or on
// runs of rows. Block entry points gather short rows into one 256-bit register, apply a byte-wise
// rule and scatter the result back; run entry points hand the same rule to RunRows, which steps
// along each row. The rules compute every candidate mean and then pick one per byte by mask, so
// neighbouring pixels never influence each other and the packing order is free as long as all
// inputs share it.
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
// The memcpy reads exactly four bytes and needs no alignment; the remaining lanes become zero.
inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline void Store4(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// Rows 0 .. 3 of 8 bytes, stride apart.
inline __m256i LoadRows8x4(const uint8_t* p, ptrdiff_t stride) {
  // Rows 0 and 1 share the low 128-bit lane, rows 2 and 3 the high one; StoreRows8x4 relies on
  // this order.
  const __m128i lo = _mm_unpacklo_epi64(Load8(p), Load8(p + stride));
  const __m128i hi = _mm_unpacklo_epi64(Load8(p + 2 * stride), Load8(p + 3 * stride));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
inline void StoreRows8x4(uint8_t* p, ptrdiff_t stride, __m256i v) {
  const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), lo);
  // Stores the upper 8 bytes of the lane, which is the odd row; the cast to float only relabels
  // the bits.
  _mm_storeh_pi(reinterpret_cast<__m64*>(p + stride), _mm_castsi128_ps(lo));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 2 * stride), hi);
  _mm_storeh_pi(reinterpret_cast<__m64*>(p + 3 * stride), _mm_castsi128_ps(hi));
}

// Four 4-byte rows of u (low half) and of v (high half).
inline __m128i LoadRows4(const uint8_t* p, ptrdiff_t stride) {
  const __m128i a = _mm_unpacklo_epi32(Load4(p), Load4(p + stride));
  const __m128i b = _mm_unpacklo_epi32(Load4(p + 2 * stride), Load4(p + 3 * stride));
  return _mm_unpacklo_epi64(a, b);
}
// Both planes are read with the same stride.
inline __m256i LoadRows4x2(const uint8_t* u, const uint8_t* v, ptrdiff_t stride) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(LoadRows4(u, stride)), LoadRows4(v, stride), 1);
}
inline void StoreRows4(uint8_t* p, ptrdiff_t stride, __m128i v) {
  Store4(p, _mm_cvtsi128_si32(v));
  Store4(p + stride, _mm_extract_epi32(v, 1));
  Store4(p + 2 * stride, _mm_extract_epi32(v, 2));
  Store4(p + 3 * stride, _mm_extract_epi32(v, 3));
}
inline void StoreRows4x2(uint8_t* u, uint8_t* v, ptrdiff_t stride, __m256i x) {
  StoreRows4(u, stride, _mm256_castsi256_si128(x));
  StoreRows4(v, stride, _mm256_extracti128_si256(x, 1));
}

// Unsigned subtraction saturates at 0, so one of the two differences is zero and the OR yields the
// other: 5 and 9 give 0 | 4 = 4.
inline __m256i AbsDiff(__m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}
// 0xFF where |a - b| <= limit.
inline __m256i Within(__m256i a, __m256i b, __m256i limit) {
  // Subtracting the limit with saturation leaves zero exactly when the difference is at most the
  // limit. This sidesteps the byte greater-than compare, which is signed and would misread
  // differences above 127.
  return _mm256_cmpeq_epi8(_mm256_subs_epu8(AbsDiff(a, b), limit), _mm256_setzero_si256());
}
// blendv takes its second operand where the mask's top bit is set, hence no before yes.
inline __m256i Select(__m256i mask, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, mask); }

inline __m256i Blend2(__m256i c, __m256i r) {
  return Select(Within(c, r, _mm256_set1_epi8(14)), _mm256_avg_epu8(c, r), c);
}

// The byte average rounds up; the sum is odd exactly when the lowest bits differ, and then 1 is
// taken off. For 3 and 4, the average is 4, the XOR's low bit is 1, the result 3. It cannot wrap,
// since an odd sum averages to at least 1.
inline __m256i FloorAvg(__m256i x, __m256i y) {
  return _mm256_sub_epi8(_mm256_avg_epu8(x, y), _mm256_and_si256(_mm256_xor_si256(x, y), _mm256_set1_epi8(1)));
}

// The weighted means as chains of byte means, as in the SSE2 kernels.
inline __m256i Luma3(__m256i c, __m256i a, __m256i n) {
  // An inclusive limit of 13 is the same test as the plain kernel's < 14.
  const __m256i lim = _mm256_set1_epi8(13);
  const __m256i ca = Within(c, a, lim), cn = Within(c, n, lim);
  // Inner means must round down so that only the last average rounds, which makes the chain equal
  // (c + 2a + n + 2) >> 2. With c = 0, a = 0, n = 1 that is 0; an inner mean rounded up would give
  // 1.
  const __m256i cnMean = FloorAvg(c, n);
  const __m256i both = _mm256_avg_epu8(cnMean, a);
  // The inner steps give (c + 3a) >> 2, and averaging with c gives (5c + 3a + 4) >> 3. For c =
  // 100, a = 110: 105, 107, then 104.
  const __m256i prevOnly = _mm256_avg_epu8(c, FloorAvg(a, FloorAvg(c, a)));
  const __m256i nextOnly = _mm256_avg_epu8(c, cnMean);
  return Select(ca, Select(cn, both, prevOnly), Select(cn, nextOnly, c));
}

inline __m256i Chroma3(__m256i c, __m256i a, __m256i n) {
  const __m256i lim = _mm256_set1_epi8(13);
  const __m256i ca = Within(c, a, lim), cn = Within(c, n, lim);
  const __m256i both = _mm256_avg_epu8(FloorAvg(c, n), a);
  // The single-neighbour cases need no FloorAvg, as one rounded-up average already is (c + a + 1)
  // >> 1.
  return Select(ca, Select(cn, both, _mm256_avg_epu8(c, a)), Select(cn, _mm256_avg_epu8(c, n), c));
}

// The rule op over rows of width bytes (a multiple of 4): 32 bytes at a
// time, then 16, 8 and 4 in the low lanes.
template <class Op>
inline void RunRows(uint8_t* cur, const uint8_t* a, const uint8_t* n, ptrdiff_t stride, int width, int rows, Op op) {
  // One stride serves all three pointers, so the current and reference planes must share their row
  // pitch.
  for (int y = 0; y < rows; ++y, cur += stride, a += stride, n += stride) {
    int x = 0;
    for (; x + 32 <= width; x += 32) {
      auto ld = [](const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(cur + x), op(ld(cur + x), ld(a + x), ld(n + x)));
    }
    // Fewer than 32 bytes remain here, so each narrower width is needed at most once: 28 runs as
    // 16 + 8 + 4. Narrow loads and stores keep access within the given width.
    if (x + 16 <= width) {
      // The zeroed upper lane also passes through op, but its result is dropped by the cast back.
      auto ld = [](const uint8_t* p) { return _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); };
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cur + x), _mm256_castsi256_si128(op(ld(cur + x), ld(a + x), ld(n + x))));
      x += 16;
    }
    if (x + 8 <= width) {
      auto ld = [](const uint8_t* p) { return _mm256_zextsi128_si256(Load8(p)); };
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cur + x), _mm256_castsi256_si128(op(ld(cur + x), ld(a + x), ld(n + x))));
      x += 8;
    }
    if (x + 4 <= width) {
      auto ld = [](const uint8_t* p) { return _mm256_zextsi128_si256(Load4(p)); };
      Store4(cur + x, _mm_cvtsi128_si32(_mm256_castsi256_si128(op(ld(cur + x), ld(a + x), ld(n + x)))));
    }
  }
}

}  // namespace

void TFRun2_AVX2(uint8_t* cur, const uint8_t* ref, int stride, int width, int rows) {
  // The rule takes two references, so ref fills both places and the lambda ignores the second.
  RunRows(cur, ref, ref, stride, width, rows, [](__m256i c, __m256i r, __m256i) { return Blend2(c, r); });
}
void TFLumaRun3_AVX2(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int stride, int width, int rows) {
  RunRows(cur, prev, next, stride, width, rows, [](__m256i c, __m256i a, __m256i n) { return Luma3(c, a, n); });
}
void TFChromaRun3_AVX2(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int stride, int width, int rows) {
  RunRows(cur, prev, next, stride, width, rows, [](__m256i c, __m256i a, __m256i n) { return Chroma3(c, a, n); });
}

int TFOneBlock2_AVX2(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef) {
  // Widened first, so that the offsets 4 * sc and 4 * sr are computed in pointer width.
  const ptrdiff_t sc = strideCur, sr = strideRef;
  const __m256i top = Blend2(LoadRows8x4(cur, sc), LoadRows8x4(ref, sr));
  const __m256i bottom = Blend2(LoadRows8x4(cur + 4 * sc, sc), LoadRows8x4(ref + 4 * sr, sr));
  StoreRows8x4(cur, sc, top);
  StoreRows8x4(cur + 4 * sc, sc, bottom);
  return 0;
}

int TFOneChrBlock2_AVX2(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV, int strideCur,
                        int strideRef) {
  // Two 4 x 4 planes fill the 32 bytes exactly, so one blend handles U and V together.
  StoreRows4x2(curU, curV, strideCur,
               Blend2(LoadRows4x2(curU, curV, strideCur), LoadRows4x2(refU, refV, strideRef)));
  return 0;
}

int TFOneBlock3_AVX2(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur, int strideRef) {
  const ptrdiff_t sc = strideCur, sr = strideRef;
  const __m256i top = Luma3(LoadRows8x4(cur, sc), LoadRows8x4(prev, sr), LoadRows8x4(next, sr));
  const __m256i bottom =
      Luma3(LoadRows8x4(cur + 4 * sc, sc), LoadRows8x4(prev + 4 * sr, sr), LoadRows8x4(next + 4 * sr, sr));
  StoreRows8x4(cur, sc, top);
  StoreRows8x4(cur + 4 * sc, sc, bottom);
  return 0;
}

int TFOneChrBlock3_AVX2(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV, uint8_t* nextU,
                        uint8_t* nextV, int strideCur, int strideRef) {
  // The parameters list nextU and nextV last, after both cur/prev pairs; each load here pairs U
  // with V of the same picture.
  StoreRows4x2(curU, curV, strideCur,
               Chroma3(LoadRows4x2(curU, curV, strideCur), LoadRows4x2(prevU, prevV, strideRef),
                       LoadRows4x2(nextU, nextV, strideRef)));
  return 0;
}

}  // namespace zc
