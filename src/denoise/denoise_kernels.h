// Internal kernels of the noise filter, shared by CVideoFilter, the tests and
// the benchmarks.  Declarations and plain data only: the AVX2 file includes it.
#ifndef ZC_DENOISE_DENOISE_KERNELS_H
#define ZC_DENOISE_DENOISE_KERNELS_H

#include <cstdint>

namespace zc {

// Spatial smoother over one plane of w x h bytes, rows w apart, in place.
typedef void (*SpacePlaneFn)(uint8_t* plane, int w, int h);

// One run of `count` interior pixels starting at p, left to right.
void SpaceRun_C(uint8_t* p, int stride, int count);
void SpacePlane_C(uint8_t* plane, int w, int h);
void SpacePlane_SSE2(uint8_t* plane, int w, int h);
void SpacePlane_AVX2(uint8_t* plane, int w, int h);
// Interior rows yStart .. h - 2 of a plane at least 3 x 3 whose rows above
// yStart are final.
void SpaceRows_SSE2(uint8_t* plane, int w, int h, int yStart);


// The plane filter DoSpaceFilter uses, chosen once for this processor.
SpacePlaneFn SelectedSpacePlane();

}  // namespace zc

#endif
