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


// The plane filter DoSpaceFilter uses, chosen once for this processor.
SpacePlaneFn SelectedSpacePlane();

// Block kernels of the accelerated set (also reached as CVideoFilter's MMX*).
int SadBlock8x8_SSE2(const uint8_t* a, const uint8_t* b, int strideA, int strideB);
void TFBlock2_SSE2(uint8_t* cur, const uint8_t* ref, int strideCur, int strideRef);
void TFChrBlock2_SSE2(uint8_t* curU, const uint8_t* refU, uint8_t* curV, const uint8_t* refV,
                      int strideCur, int strideRef);
void TFBlock3_SSE2(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int strideCur,
                   int strideRef);
void TFChrBlock3_SSE2(uint8_t* curU, const uint8_t* prevU, uint8_t* curV, const uint8_t* prevV,
                      const uint8_t* nextU, const uint8_t* nextV, int strideCur, int strideRef);

}  // namespace zc

#endif
