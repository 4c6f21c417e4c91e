// 512-bit point kernel of CNewScale for 1-byte pixels at column step 2: 64
// output pixels a step, the odd source pixels picked out of two registers by
// one two-source byte permutation.
#include "frame/intrin.h"

#include <cstddef>
#include <cstdint>

#include "scale/new_scale_kernels.h"

namespace zc {
namespace {

// Output pixels j .. j + 63 are source pixels 2j - 1, 2j + 1, ..., 2j + 125:
// the even bytes of the 128 from 2j - 1.
inline __m512i Half64(const uint8_t* row, uint32_t j) {
  const __m512i even = _mm512_set_epi8(
        126, 124, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100, 98, 96, 94, 92, 90,
        88, 86, 84, 82, 80, 78, 76, 74, 72, 70, 68, 66, 64, 62, 60, 58, 56, 54, 52, 50, 48, 46, 44,
        42, 40, 38, 36, 34, 32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
  const uint8_t* s = row + 2 * size_t{j} - 1;
  return _mm512_permutex2var_epi8(_mm512_loadu_si512(s), even, _mm512_loadu_si512(s + 64));
}

}  // namespace

// Pixels 0 .. 63 by the 256-bit kernel, then whole steps of 64 (which keeps
// the stores on cache lines where the rows start on one), the last moved back
// to end with the row; the plain gather does what the reach leaves.
void NewScalePointHalf1_AVX512(const uint8_t* row, uint32_t width, const uint32_t* pos,
                               uint32_t count, uint8_t* out, uint8_t* keep) {
  constexpr uint32_t kStep = 64, kReach = 128;
  auto fits = [&](uint32_t j) { return j + kStep <= count && 2 * j - 1 + kReach <= width; };
  if (!fits(kStep)) {
    NewScalePointHalf1_AVX2(row, width, pos, count, out, keep);
    return;
  }
  NewScalePointHalf1_AVX2(row, width, pos, kStep, out, keep);
  auto step = [&](uint32_t j) {
    const __m512i r = Half64(row, j);
    _mm512_storeu_si512(out + j, r);
    if (keep) _mm512_storeu_si512(keep + j, r);
  };
  uint32_t j = kStep;
  for (; fits(j); j += kStep) step(j);
  if (j < count && fits(count - kStep)) {
    step(count - kStep);
    j = count;
  }
  NewScalePointC<1>(row, width, pos + j, count - j, out + j, keep ? keep + j : nullptr);
}

}  // namespace zc
