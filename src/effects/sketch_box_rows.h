// The box mean streamed row by row over a plane, on given row kernels.
// Kept apart from the kernel declarations so that instruction-set files
// include declarations only.
#ifndef ZC_EFFECTS_SKETCH_BOX_ROWS_H
#define ZC_EFFECTS_SKETCH_BOX_ROWS_H

#include <cstdint>

#include "effects/sketch_effects_kernels.h"

namespace zc {

// floor((2^32 - 1) / k^2).
inline uint32_t BoxMultiplier(int k) { return static_cast<uint32_t>(0xFFFFFFFFu / static_cast<uint32_t>(k * k)); }

// Box mean over a plane streamed row by row: for each row y, fn(y, d) gets
// W bytes d = the blurred row inside the interior, the source values
// outside it.  col holds W sums, rowBuf W bytes.
template <class RowFn>
void BoxMeanRows(const uint8_t* src, int W, int H, int k, const BoxKernels& kern, uint16_t* col,
                 uint8_t* rowBuf, RowFn fn) {
  const int r = (k - 1) / 2;
  const bool blur = W >= k && H >= k;
  const int64_t w = W;
  if (!blur) {
    for (int y = 0; y < H; ++y) fn(y, src + y * w);
    return;
  }
  const uint32_t M = BoxMultiplier(k);
  for (int y = 0; y < r; ++y) fn(y, src + y * w);
  for (int x = 0; x < W; ++x) col[x] = 0;
  for (int y = 0; y < k; ++y) kern.colUpdate(col, src + y * w, nullptr, W);
  for (int y = r; y <= H - 1 - r; ++y) {
    if (y > r) kern.colUpdate(col, src + (y + r) * w, src + (y - r - 1) * w, W);
    const uint8_t* s = src + y * w;
    for (int x = 0; x < r; ++x) {
      rowBuf[x] = s[x];
      rowBuf[W - 1 - x] = s[W - 1 - x];
    }
    kern.rowMeans(col, W, k, M, rowBuf);
    fn(y, static_cast<const uint8_t*>(rowBuf));
  }
  for (int y = H - r; y < H; ++y) fn(y, src + y * w);
}

}  // namespace zc

#endif
