/*
 * Plain per-pixel loops for three effects that combine each frame pixel with the same pixel of
 * mask plane 0 and pass values through 256-entry curves, overwriting the frame.
 */
#include "effects/curve_effects.h"

#include "effects/blocks.h"
#include "effects/curve_effects_tables.h"
#include "effects/pixel_count.h"

namespace zc {

using namespace curvefx;

void Effect1_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  // Leaves before planes is read, so an empty picture needs no masks.
  if (n == 0) return;
  const uint8_t* m = planes->planes[0];
  for (size_t i = 0; i < n; ++i, frame += 4, m += 4) {
    frame[0] = static_cast<uint8_t>(Multiply(kCurve1B[frame[0]], m[0]));
    frame[1] = static_cast<uint8_t>(Multiply(kCurve1G[frame[1]], m[1]));
    frame[2] = static_cast<uint8_t>(Multiply(kCurve1R[frame[2]], m[2]));
    frame[3] = static_cast<uint8_t>(Multiply(kCurve2B[frame[3]], m[3]));
  }
}

void Effect7_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0) return;
  const uint8_t* m = planes->planes[0];
  for (size_t i = 0; i < n; ++i, frame += 4, m += 4) {
    // Screen stays within 0..255, so it can index the curve directly; frame 100 with mask 55 gives
    // 255 - (155 * 200 >> 8) = 134.
    frame[0] = kCurve7B[Screen(frame[0], m[0])];
    frame[1] = kCurve7G[Screen(frame[1], m[1])];
    frame[2] = kCurve7R[Screen(frame[2], m[2])];
  }
}

void Effect11_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0) return;
  const uint8_t* m = planes->planes[0];
  for (size_t i = 0; i < n; ++i, frame += 4, m += 4) {
    const int b = kCurve11InB[Mix(Multiply(frame[0], m[0]), 80, frame[0], 48)];
    const int r = kCurve11InR[Mix(Multiply(frame[2], m[2]), 80, frame[2], 48)];
    // The weights add up to 128, so v stays within 0..255: r = 200 and b = 100 give 180. Green is
    // not read, and the fourth byte is kept.
    const int v = (r * 103 + b * 25) >> 7;
    frame[0] = kCurve11OutB[v];
    frame[1] = kCurve11OutG[v];
    frame[2] = kCurve11OutR[v];
  }
}

}  // namespace zc
