/*
 * Plain per-pixel forms of two effects that work in place and depend on the pixel's luma. Type 5
 * mixes in a mask, desaturates, then applies a curve and two screens; type 9 reduces the pixel to
 * one luma value and screens it with a mask.
 */
#include "effects/luma_effects.h"

#include <cstddef>

#include "effects/pixel_count.h"

namespace zc {

void Desaturate(uint8_t* pixel, int amount) {
  const int y = Luma(pixel[0], pixel[1], pixel[2]);
  // y is taken before the loop overwrites any channel. A channel of 200 with y = 100 and amount 59
  // becomes 19700 >> 7 = 153.
  for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(ClampByte((pixel[c] * (128 - amount) + y * amount) >> 7));
}

void Effect5_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0) return;
  const uint8_t* m0 = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  const uint8_t* m2 = planes->planes[2];
  for (size_t i = 0; i < 4 * n; i += 4) {
    uint8_t* p = frame + i;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(Mix(Multiply(m0[i + c], p[c]), 83, p[c], 45));
    // Needs all three mixed channels, so the per-channel work is split into two loops around it.
    Desaturate(p, 59);
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(Screen(Screen(luma::Curve5[p[c]], m1[i + c]), m2[i + c]));
  }
}

void Effect9_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  const size_t n = EffectPixelCount(width, height);
  if (n == 0) return;
  const uint8_t* m0 = planes->planes[0];
  const uint8_t* m1 = planes->planes[1];
  for (size_t i = 0; i < 4 * n; i += 4) {
    uint8_t* p = frame + i;
    const int b = luma::Curve9B[ColorBurn(p[0], m0[i + 0])];
    const int g = luma::Curve9G[ColorBurn(p[1], m0[i + 1])];
    const int r = luma::Curve9R[ColorBurn(p[2], m0[i + 2])];
    const int y = Luma(b, g, r);
    // One y serves all three channels, so any colour left comes from mask 1.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(Screen(m1[i + c], y));
  }
}

}  // namespace zc
