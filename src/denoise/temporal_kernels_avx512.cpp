// The temporal rules over runs of blocks that share their vectors, 64 bytes
// of a row per 512-bit register, the end of a row through masked loads and
// stores.  The same byte arithmetic as the 256-bit kernels, choices by mask.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>

#include "denoise/denoise_kernels.h"

namespace zc {
namespace {

// Saturating subtraction clamps the negative direction to zero, so OR-ing both orders leaves the
// absolute difference: 10 and 24 give 0 | 14 = 14.
inline __m512i AbsDiff(__m512i a, __m512i b) { return _mm512_or_si512(_mm512_subs_epu8(a, b), _mm512_subs_epu8(b, a)); }
// Set where |a - b| <= limit.
inline __mmask64 Within(__m512i a, __m512i b, int limit) {
  return _mm512_cmple_epu8_mask(AbsDiff(a, b), _mm512_set1_epi8(static_cast<char>(limit)));
}
// The blend intrinsic takes its last operand where the mask bit is set, hence no before yes.
inline __m512i Select(__mmask64 m, __m512i yes, __m512i no) { return _mm512_mask_blend_epi8(m, no, yes); }

inline __m512i FloorAvg(__m512i x, __m512i y) {
  // avg rounds up, and the low bit of x ^ y is set exactly when the sum is odd, so subtracting it
  // rounds down: 3 and 6 give 5 - 1 = 4.
  return _mm512_sub_epi8(_mm512_avg_epu8(x, y), _mm512_and_si512(_mm512_xor_si512(x, y), _mm512_set1_epi8(1)));
}

inline __m512i Blend2(__m512i c, __m512i r) { return Select(Within(c, r, 14), _mm512_avg_epu8(c, r), c); }

inline __m512i Luma3(__m512i c, __m512i a, __m512i n) {
  // Each neighbour is tested against c alone, so one that differs too much drops out without
  // affecting the other.
  const __mmask64 ca = Within(c, a, 13), cn = Within(c, n, 13);
  const __m512i cnMean = FloorAvg(c, n);
  const __m512i both = _mm512_avg_epu8(cnMean, a);
  const __m512i prevOnly = _mm512_avg_epu8(c, FloorAvg(a, FloorAvg(c, a)));
  const __m512i nextOnly = _mm512_avg_epu8(c, cnMean);
  return Select(ca, Select(cn, both, prevOnly), Select(cn, nextOnly, c));
}

inline __m512i Chroma3(__m512i c, __m512i a, __m512i n) {
  const __mmask64 ca = Within(c, a, 13), cn = Within(c, n, 13);
  const __m512i both = _mm512_avg_epu8(FloorAvg(c, n), a);
  // With one neighbour accepted, chroma takes its plain rounded mean with c, where Luma3 weights c
  // more heavily.
  return Select(ca, Select(cn, both, _mm512_avg_epu8(c, a)), Select(cn, _mm512_avg_epu8(c, n), c));
}

template <class Op>
inline void RunRows(uint8_t* cur, const uint8_t* a, const uint8_t* n, ptrdiff_t stride, int width, int rows, Op op) {
  const int whole = width & ~63;
  // A shift by 64 would be undefined, so a width that is a multiple of 64 gets an empty mask.
  // Width 72 leaves 8 bytes: shifting by 56 keeps the low 8 bits.
  const __mmask64 tail = width & 63 ? (~0ull >> (64 - (width & 63))) : 0;
  for (int y = 0; y < rows; ++y, cur += stride, a += stride, n += stride) {
    for (int x = 0; x < whole; x += 64)
      _mm512_storeu_si512(cur + x, op(_mm512_loadu_si512(cur + x), _mm512_loadu_si512(a + x), _mm512_loadu_si512(n + x)));
    if (tail) {
      // Masked-off bytes are neither read nor written, so the row end never touches memory beyond
      // width; their lanes are zero and op's result for them is discarded.
      const __m512i c = _mm512_maskz_loadu_epi8(tail, cur + whole);
      _mm512_mask_storeu_epi8(cur + whole, tail,
                              op(c, _mm512_maskz_loadu_epi8(tail, a + whole), _mm512_maskz_loadu_epi8(tail, n + whole)));
    }
  }
}

}  // namespace

void TFRun2_AVX512(uint8_t* cur, const uint8_t* ref, int stride, int width, int rows) {
  // Blend2 needs one reference, so ref also fills the third slot to give RunRows readable memory
  // there.
  RunRows(cur, ref, ref, stride, width, rows, [](__m512i c, __m512i r, __m512i) { return Blend2(c, r); });
}
void TFLumaRun3_AVX512(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int stride, int width, int rows) {
  RunRows(cur, prev, next, stride, width, rows, [](__m512i c, __m512i a, __m512i n) { return Luma3(c, a, n); });
}
void TFChromaRun3_AVX512(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int stride, int width, int rows) {
  // Handles one chroma plane per call, with width in bytes, so U and V take separate calls.
  RunRows(cur, prev, next, stride, width, rows, [](__m512i c, __m512i a, __m512i n) { return Chroma3(c, a, n); });
}

}  // namespace zc
