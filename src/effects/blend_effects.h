// Effect types 2, 4 and 8: tone curves and a fixed-colour step per channel,
// then two mask blends.
//
// Plain functions leave the fourth byte alone.  The vector-named variants
// run the fourth byte through the same lanes:
//   type 2: both overlay mixes with m0A and m1A, starting from A (no curve);
//   type 4: the colour overlay with k = 255 (no curve), then both screens;
//   type 8: Darken(Mix(Multiply(m0A, 255), 50, 255, 78), m1A).
// Every function handles any pixel count and any alignment of frame and
// masks; variants of one type give identical bytes.
#ifndef ZC_EFFECTS_BLEND_EFFECTS_H
#define ZC_EFFECTS_BLEND_EFFECTS_H

#include <cstdint>

#include "ZetConv2.h"
#include "frame/cpu.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blocks.h"

namespace zc {
namespace blend {

// Knots in effects/blend_effects_kernels.h.
inline constexpr CurveTable Curve2B = MakeKnotCurve(kKnots2B);
inline constexpr CurveTable Curve2G = MakeKnotCurve(kKnots2G);
inline constexpr CurveTable Curve2R = MakeKnotCurve(kKnots2R);
inline constexpr CurveTable Curve4B = MakeKnotCurve(kKnots4B);
inline constexpr CurveTable Curve4G = MakeKnotCurve(kKnots4G);
inline constexpr CurveTable Curve4R = MakeKnotCurve(kKnots4R);
inline constexpr CurveTable Curve8 = MakeKnotCurve(kKnots8);

// (blue, green, red, fourth byte)
inline constexpr uint8_t OverlayColor4[4] = {32, 73, 170, 255};
inline constexpr uint8_t FloorColor8[4] = {171, 68, 0, 255};

}  // namespace blend

// The frame contract of the vector-named variants of types 2, 4, 5, 8, 9, 10:
// nothing for an empty frame, otherwise the level's run
// (effects/blend_effects_kernels.h) over width x height pixels.
void RunVariant(SimdLevel level, int type, uint8_t* frame, int width, int height, DFS::MaskPlanes* planes,
                int maskCount);

void Effect2_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);

template <SimdLevel L>
void Effect2_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 2, frame, width, height, planes, 2);
}
template <SimdLevel L>
void Effect2_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 2, frame, width, height, planes, 2);
}

void Effect4_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
template <SimdLevel L>
void Effect4_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 4, frame, width, height, planes, 2);
}
template <SimdLevel L>
void Effect4_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 4, frame, width, height, planes, 2);
}

void Effect8_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
template <SimdLevel L>
void Effect8_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 8, frame, width, height, planes, 2);
}
template <SimdLevel L>
void Effect8_SSE(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 8, frame, width, height, planes, 2);
}
template <SimdLevel L>
void Effect8_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  RunVariant(L, 8, frame, width, height, planes, 2);
}

}  // namespace zc

#endif
