// Pixel kernels behind the vector variants of types 1, 7 and 11, one set per
// instruction-set level; every set gives the same bytes.  Declarations only,
// so files built for wider instruction sets can include this.
#ifndef ZC_EFFECTS_CURVE_EFFECTS_KERNELS_H
#define ZC_EFFECTS_CURVE_EFFECTS_KERNELS_H

#include <cstdint>
#include <cstring>

namespace zc {

// n pixels in place; the mask pixel with the same index goes with each.
typedef void (*CurveFrameKernel)(uint8_t* frame, size_t n);
typedef void (*CurveMaskKernel)(uint8_t* frame, const uint8_t* mask, size_t n);

void Curve1Pixels_SSE2(uint8_t* frame, size_t n);
void Curve7Pixels_SSE2(uint8_t* frame, const uint8_t* mask, size_t n);
void Curve11Pixels_SSE2(uint8_t* frame, const uint8_t* mask, size_t n);

void Curve1Pixels_AVX2(uint8_t* frame, size_t n);
void Curve7Pixels_AVX2(uint8_t* frame, const uint8_t* mask, size_t n);
void Curve11Pixels_AVX2(uint8_t* frame, const uint8_t* mask, size_t n);

struct CurveKernels {
  CurveFrameKernel type1;
  CurveMaskKernel type7;
  CurveMaskKernel type11;
};

// The set for a level (0 plain and 1 SSE2 both take the SSE2 set, the
// baseline; 2 AVX2); pure, for tests.
CurveKernels SelectCurveKernels(int simdLevel);
// The set for this processor, chosen on first use.
const CurveKernels& GetCurveKernels();

}  // namespace zc

#endif
