// The pixel count a per-frame effect function works on.
#ifndef ZC_EFFECTS_PIXEL_COUNT_H
#define ZC_EFFECTS_PIXEL_COUNT_H

#include <cstddef>

namespace zc {

// width x height, 0 (nothing to do) for non-positive sizes.
inline size_t EffectPixelCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace zc

#endif
