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

// Box mean over a plane streamed row by row: for each row y of [y0, y1),
// fn(y, d) gets W bytes d = the blurred row inside the interior, the source
// values outside it.  col holds W sums, rowBuf W bytes.  The sums of a band
// start from its own first window, so any split into bands gives the same
// rows.
template <class RowFn>
void BoxMeanRowRange(const uint8_t* src, int W, int H, int k, const BoxKernels& kern, uint16_t* col,
                     uint8_t* rowBuf, int y0, int y1, RowFn fn) {
  const int r = (k - 1) / 2;
  const bool blur = W >= k && H >= k;
  const int64_t w = W;
  if (!blur) {
    for (int y = y0; y < y1; ++y) fn(y, src + y * w);
    return;
  }
  const uint32_t M = BoxMultiplier(k);
  const int i0 = y0 > r ? y0 : r, i1 = y1 < H - r ? y1 : H - r;  // interior rows of the band
  for (int y = y0; y < y1 && y < r; ++y) fn(y, src + y * w);
  if (i0 < i1) {
    for (int x = 0; x < W; ++x) col[x] = 0;
    for (int y = i0 - r; y <= i0 + r; ++y) kern.colUpdate(col, src + y * w, nullptr, W);
  }
  for (int y = i0; y < i1; ++y) {
    if (y > i0) kern.colUpdate(col, src + (y + r) * w, src + (y - r - 1) * w, W);
    const uint8_t* s = src + y * w;
    for (int x = 0; x < r; ++x) {
      rowBuf[x] = s[x];
      rowBuf[W - 1 - x] = s[W - 1 - x];
    }
    kern.rowMeans(col, W, k, M, rowBuf);
    fn(y, static_cast<const uint8_t*>(rowBuf));
  }
  for (int y = (y0 > H - r ? y0 : H - r); y < y1; ++y) fn(y, src + y * w);
}

template <class RowFn>
void BoxMeanRows(const uint8_t* src, int W, int H, int k, const BoxKernels& kern, uint16_t* col,
                 uint8_t* rowBuf, RowFn fn) {
  BoxMeanRowRange(src, W, H, k, kern, col, rowBuf, 0, H, fn);
}

}  // namespace zc

#endif
