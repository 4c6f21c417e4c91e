// Effect types 5 and 9, driven by the picture's luma.
//
// Plain functions leave the fourth byte alone.  The vector-named variants set
// it to 255 (type 5) or to Screen(m1A, Y) with the pixel's luma Y (type 9).
// Every function handles any pixel count and any alignment of frame and
// masks; variants of one type give identical bytes.
#ifndef ZC_EFFECTS_LUMA_EFFECTS_H
#define ZC_EFFECTS_LUMA_EFFECTS_H

#include <cstdint>

#include "ZetConv2.h"
#include "frame/cpu.h"
#include "effects/blend_effects.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blocks.h"

namespace zc {
namespace luma {

static constexpr CurveTable MakeCurveTable(const uint8_t (&v)[256]) {
  CurveTable t{};
  for (int i = 0; i < 256; ++i) t.v[i] = v[i];
  return t;
}

// Type 5's curve for all three channels; data in effects/blend_effects_kernels.h.
inline constexpr CurveTable Curve5 = MakeCurveTable(kCurve5Data);

// Knots in effects/blend_effects_kernels.h.
inline constexpr CurveTable Curve9B = MakeKnotCurve(kKnots9B);
inline constexpr CurveTable Curve9G = MakeKnotCurve(kKnots9G);
inline constexpr CurveTable Curve9R = MakeKnotCurve(kKnots9R);

}  // namespace luma

// Pulls the three colour bytes of one pixel (B, G, R at pixel[0..2]) toward
// their luma: c = clamp((c (128 - amount) + Y amount) >> 7), amount 0..128.
void Desaturate(uint8_t* pixel, int amount);

void Effect5_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
template <SimdLevel L>
void Effect5_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 5, frame, width, height, planes, 3);
}
template <SimdLevel L>
void Effect5_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 5, frame, width, height, planes, 3);
}

void Effect9_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
template <SimdLevel L>
void Effect9_SSE(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 9, frame, width, height, planes, 2);
}
template <SimdLevel L>
void Effect9_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 9, frame, width, height, planes, 2);
}

}  // namespace zc

#endif
