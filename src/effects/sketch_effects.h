// Effect types 3 and 6: a pencil-sketch layer from the inverted luma, box
// blurred and used to colour-dodge the picture.
//
// Working storage is spare plane 2: the inverted-luma plane (N bytes), the
// 16-bit column sums and one row of box means behind it, so no variant
// allocates per frame.  The frame is read as it was on entry until each
// row's result is written, so no copy of the pixels is needed.  Every width
// and height is accepted; below k in either direction nothing is blurred.
#ifndef ZC_EFFECTS_SKETCH_EFFECTS_H
#define ZC_EFFECTS_SKETCH_EFFECTS_H

#include <cstddef>
#include <cstdint>

#include "ZetConv2.h"
#include "frame/cpu.h"

namespace zc {

// Work bytes BoxMean needs for a W x H plane: a copy of the plane and W
// column sums (with alignment slack).
size_t BoxMeanWorkSize(int W, int H);

// Replaces every pixel at least r = (k - 1) / 2 from each edge by the mean
// (S * floor((2^32 - 1) / k^2)) >> 32 of its k x k window of pre-blur values;
// the others keep theirs.  k odd; work as BoxMeanWorkSize.
void BoxMean(uint8_t* plane, int W, int H, int k, uint8_t* work);

// Paints m over s with opacity m / 255.
inline int MaskOver(int s, int m) {
  const int v = ((255 - m) * s + m * m) >> 8;
  return v > 255 ? 255 : v;
}

// Plain functions keep the fourth byte; the SSE and SSE2 variants set it to
// 255.  Blue, green and red are the same in all variants.
void Effect3_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
// The vector-named variants of types 3 and 6 at one level.
void SketchVariant(SimdLevel level, int type, uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);

template <SimdLevel L>
void Effect3_SSE(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  SketchVariant(L, 3, frame, width, height, planes);
}
template <SimdLevel L>
void Effect3_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  SketchVariant(L, 3, frame, width, height, planes);
}
void Effect6_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
template <SimdLevel L>
void Effect6_SSE(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  SketchVariant(L, 6, frame, width, height, planes);
}
template <SimdLevel L>
void Effect6_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  SketchVariant(L, 6, frame, width, height, planes);
}

}  // namespace zc

#endif
