// One-mask curve effects: types 1, 7 and 11.  Each reads mask plane 0 only
// (type 1's vector variants not even that) and writes the frame in place.
//
// Variants, for every pixel count and alignment:
//   type 1:  plain darkens each curve value by the mask; MMX / SSE2 apply the
//            colour curves only, keep the fourth byte and ignore the mask.
//   type 7:  colour bytes as plain; MMX / SSE2 set the fourth byte to
//            Screen(A, mA) where plain keeps it.
//   type 11: colour bytes as plain; MMX / SSE2 set the fourth byte to 255.
#ifndef ZC_EFFECTS_CURVE_EFFECTS_H
#define ZC_EFFECTS_CURVE_EFFECTS_H

#include <cstdint>

#include "ZetConv2.h"
#include "frame/cpu.h"

namespace zc {

void Effect1_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
// The vector-named variants of types 1, 7, 11 at one level.
void CurveVariant(SimdLevel level, int type, uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);

template <SimdLevel L>
void Effect1_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  CurveVariant(L, 1, frame, width, height, planes);
}
template <SimdLevel L>
void Effect1_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  CurveVariant(L, 1, frame, width, height, planes);
}

void Effect7_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
template <SimdLevel L>
void Effect7_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  CurveVariant(L, 7, frame, width, height, planes);
}
template <SimdLevel L>
void Effect7_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  CurveVariant(L, 7, frame, width, height, planes);
}

void Effect11_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
template <SimdLevel L>
void Effect11_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  CurveVariant(L, 11, frame, width, height, planes);
}
template <SimdLevel L>
void Effect11_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  CurveVariant(L, 11, frame, width, height, planes);
}

}  // namespace zc

#endif
