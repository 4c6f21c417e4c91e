// The pixel-run driver of the vector effect kernels: whole steps, then the
// last pixels staged through zeroed blocks of one step.  Instruction-set
// neutral; each kernel file instantiates it with its own step (static, so
// every file keeps its own copy).
#ifndef ZC_EFFECTS_RUN_STEPS_H
#define ZC_EFFECTS_RUN_STEPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zc {
namespace fxrun {

// Whole steps of kPixels pixels, then the last 1 .. kPixels - 1 staged
// through zeroed blocks of one step so they take the same arithmetic.
// step(frame, m0, m1, m2) does one step; a null mask stays null.
template <size_t kPixels, typename Step>
static inline void RunSteps(uint8_t* frame, const uint8_t* const* masks, size_t n, Step step) {
  const uint8_t* m[3] = {masks[0], masks[1], masks[2]};
  size_t i = 0;
  for (; i + kPixels <= n; i += kPixels)
    step(frame + 4 * i, m[0] ? m[0] + 4 * i : nullptr, m[1] ? m[1] + 4 * i : nullptr, m[2] ? m[2] + 4 * i : nullptr);
  const size_t rest = n - i;
  if (rest == 0) return;
  alignas(64) uint8_t f[4 * kPixels] = {}, a[4 * kPixels] = {}, b[4 * kPixels] = {}, c[4 * kPixels] = {};
  std::memcpy(f, frame + 4 * i, 4 * rest);
  if (m[0]) std::memcpy(a, m[0] + 4 * i, 4 * rest);
  if (m[1]) std::memcpy(b, m[1] + 4 * i, 4 * rest);
  if (m[2]) std::memcpy(c, m[2] + 4 * i, 4 * rest);
  step(f, a, b, c);
  std::memcpy(frame + 4 * i, f, 4 * rest);
}

}  // namespace fxrun
}  // namespace zc

#endif
