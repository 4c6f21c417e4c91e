// The SSE2 SAD, and the block search with it inlined: the current block is
// loaded once per block instead of once per candidate.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>

#include "denoise/denoise_kernels.h"
#include "denoise/motion_search.h"

namespace zc {
namespace {

// Packs two 8-byte rows into one register, the row at p in the low half and the next in the high
// half. Both loads accept unaligned addresses and read exactly 8 bytes, so nothing right of the
// block is touched.
inline __m128i LoadRows8(const uint8_t* p, ptrdiff_t stride) {
  const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  return _mm_castpd_si128(_mm_loadh_pd(lo, reinterpret_cast<const double*>(p + stride)));
}

// _mm_sad_epu8 leaves a separate sum in each 64-bit half. After four row pairs a half holds at
// most 4 * 8 * 255 = 8160, so its low 32 bits are enough.
inline int SumHalves(__m128i acc) {
  return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
}

}  // namespace

int CalcBlockSad_SSE2(uint8_t* a, uint8_t* b, int strideA, int strideB) {
  const ptrdiff_t sa = strideA, sb = strideB;
  const __m128i s0 = _mm_sad_epu8(LoadRows8(a, sa), LoadRows8(b, sb));
  const __m128i s1 = _mm_sad_epu8(LoadRows8(a + 2 * sa, sa), LoadRows8(b + 2 * sb, sb));
  const __m128i s2 = _mm_sad_epu8(LoadRows8(a + 4 * sa, sa), LoadRows8(b + 4 * sb, sb));
  const __m128i s3 = _mm_sad_epu8(LoadRows8(a + 6 * sa, sa), LoadRows8(b + 6 * sb, sb));
  return SumHalves(_mm_add_epi64(_mm_add_epi64(s0, s1), _mm_add_epi64(s2, s3)));
}

int BlockSearch_SSE2(const uint8_t* cur, const uint8_t* ref, int strideCur, int strideRef, int minX,
                     int maxX, int minY, int maxY, int16_t* outX, int16_t* outY) {
  const ptrdiff_t sc = strideCur, sr = strideRef;
  // c0 to c3 hold rows 0-1, 2-3, 4-5 and 6-7; the lambda must pair the reference rows the same
  // way.
  const __m128i c0 = LoadRows8(cur, sc), c1 = LoadRows8(cur + 2 * sc, sc);
  const __m128i c2 = LoadRows8(cur + 4 * sc, sc), c3 = LoadRows8(cur + 6 * sc, sc);
  auto sad = [&](int dx, int dy) {
    const uint8_t* r = ref + dy * sr + dx;
    const __m128i s0 = _mm_sad_epu8(c0, LoadRows8(r, sr));
    const __m128i s1 = _mm_sad_epu8(c1, LoadRows8(r + 2 * sr, sr));
    const __m128i s2 = _mm_sad_epu8(c2, LoadRows8(r + 4 * sr, sr));
    const __m128i s3 = _mm_sad_epu8(c3, LoadRows8(r + 6 * sr, sr));
    return SumHalves(_mm_add_epi64(_mm_add_epi64(s0, s1), _mm_add_epi64(s2, s3)));
  };
  // The zero vector's bias stays in the result: raw 1000 there costs 936, so a displaced block
  // wins only with a raw SAD below 936.
  return CrossSearch<true>(sad, minX, maxX, minY, maxY, outX, outY);
}

}  // namespace zc
