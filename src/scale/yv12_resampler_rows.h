// The horizontal row driver of the 128-bit resampler kernels, shared by the
// SSE2 and the SSSE3 file: 16 columns per step; the plan is padded to whole
// steps, so the last one is computed aside and only its columns are stored.
//
// Internal linkage only (static inline); no standard-library inline code.
#ifndef ZC_SCALE_YV12_RESAMPLER_ROWS_H
#define ZC_SCALE_YV12_RESAMPLER_ROWS_H

#include "frame/intrin.h"

#include <cstdint>
#include <cstring>

#include "scale/yv12_resampler_kernels.h"

namespace zc {
namespace resamplerows {

// cubic16(row, plan, g): the 16 output bytes of columns 4g .. 4g + 15.
template <class Cubic16>
static inline void RowH16(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out, Cubic16 cubic16) {
  const int n = plan->n;
  int i = 0;
  for (; i + 16 <= n; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), cubic16(row, plan, i / 4));
  if (i < n) {
    alignas(16) uint8_t tail[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tail), cubic16(row, plan, i / 4));
    std::memcpy(out + i, tail, static_cast<size_t>(n - i));
  }
}

}  // namespace resamplerows
}  // namespace zc

#endif
