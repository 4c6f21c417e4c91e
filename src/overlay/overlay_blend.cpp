/*
 * Blends a row of 4-byte overlay pixels onto a destination row and picks the kernel for a level.
 */
#include "overlay/overlay_kernels.h"

namespace zc {

void BlendRow_C(uint8_t* dst, const uint8_t* overlay, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, dst += 4, overlay += 4) {
    const int a = overlay[3];
    if (a == 0) continue;
    // The overlay is added unscaled, so its bytes must already carry their alpha: a = 128, dst
    // 200, overlay 50 give 100 + 50 = 150.
    for (int k = 0; k < 4; ++k) dst[k] = static_cast<uint8_t>(((dst[k] * (256 - a)) >> 8) + overlay[k]);
  }
}

const OverlayKernels kOverlayPlain = {SimdLevel::kPlain, &BlendRow_C};
#ifdef ZC_HAVE_SIMD
const OverlayKernels kOverlaySse2 = {SimdLevel::kSse2, &BlendRow_SSE2};
const OverlayKernels kOverlayAvx2 = {SimdLevel::kAvx2, &BlendRow_AVX2};
#endif

const OverlayKernels& OverlayKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2.
  static const OverlayKernels* const kByLevel[kSimdLevelCount] = {&kOverlayPlain, ZC_VECTOR_KERNEL(&kOverlaySse2),
                                                                  nullptr, ZC_VECTOR_KERNEL(&kOverlayAvx2)};
  // With vector kernels built, kSsse3 falls back to the SSE2 table and kAvx512, whose omitted
  // entry is null, to AVX2.
  return LevelTable(kByLevel, level);
}

}  // namespace zc
