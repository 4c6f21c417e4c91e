// Row kernels of the overlay blend, one table per instruction-set level, read
// by CVideoBgMgr, the tests and the benchmarks.  Every kernel gives the same
// bytes.  Declarations only: the AVX2 file includes this.
#ifndef ZC_OVERLAY_OVERLAY_KERNELS_H
#define ZC_OVERLAY_OVERLAY_KERNELS_H

#include <cstdint>
#include <cstring>

#include "frame/cpu.h"

namespace zc {

// For each of `pixels` pixels with overlay alpha a: a = 0 keeps the frame
// pixel, otherwise each byte d becomes ((d (256 - a)) >> 8) + o modulo 256
// (which is the overlay pixel itself for a = 255).
typedef void (*BlendRowFunc)(uint8_t* dst, const uint8_t* overlay, size_t pixels);

void BlendRow_C(uint8_t* dst, const uint8_t* overlay, size_t pixels);
void BlendRow_SSE2(uint8_t* dst, const uint8_t* overlay, size_t pixels);
void BlendRow_AVX2(uint8_t* dst, const uint8_t* overlay, size_t pixels);

struct OverlayKernels {
  SimdLevel level;
  BlendRowFunc blendRow;
};

extern const OverlayKernels kOverlayPlain;
extern const OverlayKernels kOverlaySse2;
extern const OverlayKernels kOverlayAvx2;

// The table for a level (pure; falls back to the next lower level).
const OverlayKernels& OverlayKernelsFor(SimdLevel level);

}  // namespace zc

#endif
