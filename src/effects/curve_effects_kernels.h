// Pixel kernels behind the vector variants of types 1, 7 and 11, one set per
// instruction-set level; every set gives the same bytes.  Declarations only,
// so files built for wider instruction sets can include this.
#ifndef ZC_EFFECTS_CURVE_EFFECTS_KERNELS_H
#define ZC_EFFECTS_CURVE_EFFECTS_KERNELS_H

#include <cstdint>
#include <cstring>

#include "frame/cpu.h"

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
void Curve1Pixels_AVX512(uint8_t* frame, size_t n);
void Curve7Pixels_AVX512(uint8_t* frame, const uint8_t* mask, size_t n);
void Curve11Pixels_AVX512(uint8_t* frame, const uint8_t* mask, size_t n);

struct CurveKernels {
  SimdLevel level;
  CurveFrameKernel type1;
  CurveMaskKernel type7;
  CurveMaskKernel type11;
};

extern const CurveKernels kCurveSse2;
extern const CurveKernels kCurveAvx2;
extern const CurveKernels kCurveAvx512;  // x86 only (ZC_AVX512_KERNEL)
// The set for a level; the 128-bit set serves the plain level too: the
// variants have no plain form.
const CurveKernels& CurveKernelsFor(SimdLevel level);

}  // namespace zc

#endif
