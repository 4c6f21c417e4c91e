// The driver of the vector point kernels at column step 2, shared by the
// AVX2 and the 512-bit file.  Internal linkage only (anonymous namespace).
#ifndef ZC_SCALE_NEW_SCALE_POINT_HALF_H
#define ZC_SCALE_NEW_SCALE_POINT_HALF_H

#include <cstddef>
#include <cstdint>

#include "scale/new_scale_kernels.h"

namespace zc {
namespace {

// Pixel 0 by the plain gather, then whole steps from pixel 1; a last step
// that would pass the end of the output is moved back to end with it (it
// rewrites pixels already written with the same values); the plain gather
// does what is left when the row is too short for that.
template <class K>
void PointHalf(const uint8_t* row, uint32_t width, const uint32_t* pos, uint32_t count,
               uint8_t* out, uint8_t* keep) {
  if (!count) return;
  auto fits = [&](uint32_t j) { return j + K::kStep <= count && 2 * j - 1 + K::kReach <= width; };
  uint32_t j = 1;
  for (; fits(j); j += K::kStep) K::Step(row, j, out, keep);
  if (j > 1 && j < count && fits(count - K::kStep)) {
    K::Step(row, count - K::kStep, out, keep);
    j = count;
  }
  NewScalePointC<K::kN>(row, width, pos, 1, out, keep);
  NewScalePointC<K::kN>(row, width, pos + j, count - j, out + K::kN * size_t{j},
                        keep ? keep + K::kN * size_t{j} : nullptr);
}

}  // namespace
}  // namespace zc

#endif
