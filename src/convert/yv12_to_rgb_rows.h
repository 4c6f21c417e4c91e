// The row-pair driver of the planar 4:2:0 -> packed RGB vector kernels,
// shared by the SSE2, AVX2 and 512-bit files: whole steps of kStep pixels, then
// the last partial step through the same step on padded copies, so the tail
// keeps the vector arithmetic.  With a single last row (y1 == y0, d1 == d0)
// both rows write the same bytes.
//
// Internal linkage only (static inline): the vector kernel files include it.
#ifndef ZC_CONVERT_YV12_TO_RGB_ROWS_H
#define ZC_CONVERT_YV12_TO_RGB_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/prefetch.h"

namespace zc {
namespace yv12rows {

// The last width - x (< kStep) pixels of both rows through `step` on
// zero-padded copies, so they take the vector arithmetic too.
template <int kStep, class Step>
static inline void StagedTail(Step& step, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, uint8_t* d0, uint8_t* d1, int x, int width) {
  const int rest = width - x;
  if (rest <= 0) return;
  alignas(64) uint8_t t0[kStep] = {}, t1[kStep] = {}, tu[kStep / 2] = {}, tv[kStep / 2] = {};
  // Room for four bytes a pixel whatever Step::kBytes is: a step may store
  // whole vectors past its pixels' bytes.
  alignas(64) uint8_t out0[kStep * 4], out1[kStep * 4];
  std::memcpy(t0, y0 + x, rest);
  std::memcpy(t1, y1 + x, rest);
  std::memcpy(tu, u + x / 2, (rest + 1) / 2);
  std::memcpy(tv, v + x / 2, (rest + 1) / 2);
  step(t0, t1, tu, tv, out0, out1);
  const intptr_t o = static_cast<intptr_t>(Step::kBytes) * x;
  std::memcpy(d0 + o, out0, static_cast<size_t>(Step::kBytes) * rest);
  std::memcpy(d1 + o, out1, static_cast<size_t>(Step::kBytes) * rest);
}

// Step: a default-constructible functor converting kStep pixels of both rows
// (luma y0, y1, chroma u, v) into Step::kBytes bytes per pixel at d0, d1.
template <int kStep, class Step>
static inline void RunRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                           uint8_t* d0, uint8_t* d1, int width) {
  Step step;
  // The next row pair's luma lines and packed lines (y1 + dy, y1 + 2 dy and
  // d1 + dd, d1 + 2 dd; past the picture after the last pair, where a
  // prefetch is harmless) are fetched while this one is converted: a
  // picture streamed from memory keeps more lines in flight.
  const ptrdiff_t dy = y1 - y0, dd = d1 - d0;
  int x = 0;
  for (; x <= width - kStep; x += kStep) {
    const intptr_t o = static_cast<intptr_t>(Step::kBytes) * x;
    for (int l = 0; l < kStep; l += 64) {
      PrefetchRead(y1 + x + l, dy);
      PrefetchRead(y1 + x + l, 2 * dy);
    }
    for (int l = 0; l < kStep * Step::kBytes; l += 64) {
      PrefetchWrite(d1 + o + l, dd);
      PrefetchWrite(d1 + o + l, 2 * dd);
    }
    step(y0 + x, y1 + x, u + x / 2, v + x / 2, d0 + o, d1 + o);
  }
  StagedTail<kStep>(step, y0, y1, u, v, d0, d1, x, width);
}

}  // namespace yv12rows
}  // namespace zc

#endif
