// Row kernels of the overlay blend, one per instruction-set level, and the
// choice made once per process.  Every kernel gives the same bytes.
#ifndef ZC_OVERLAY_OVERLAY_KERNELS_H
#define ZC_OVERLAY_OVERLAY_KERNELS_H

#include <cstdint>
#include <cstring>

namespace zc {

// For each of `pixels` pixels with overlay alpha a: a = 0 keeps the frame
// pixel, otherwise each byte d becomes ((d (256 - a)) >> 8) + o modulo 256
// (which is the overlay pixel itself for a = 255).
typedef void (*BlendRowFunc)(uint8_t* dst, const uint8_t* overlay, size_t pixels);

void BlendRow_C(uint8_t* dst, const uint8_t* overlay, size_t pixels);
void BlendRow_SSE2(uint8_t* dst, const uint8_t* overlay, size_t pixels);
void BlendRow_AVX2(uint8_t* dst, const uint8_t* overlay, size_t pixels);

// The kernel for a level (0 plain, 1 SSE2, 2 AVX2); pure, for tests.
BlendRowFunc SelectBlendRow(int simdLevel);
// The kernel for this processor, chosen on first use.
BlendRowFunc GetBlendRow();

}  // namespace zc

#endif
