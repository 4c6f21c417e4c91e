/*
 * Blends overlay pixels onto frame pixels in plain code and picks the row kernel by
 * instruction-set level, clamped to 0 through 2.
 */
#include "overlay/overlay_kernels.h"

#include "frame/cpu.h"

namespace zc {

void BlendRow_C(uint8_t* dst, const uint8_t* overlay, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, dst += 4, overlay += 4) {
    const int a = overlay[3];
    if (a == 0) continue;
    // A frame byte of 200 with alpha 128 and overlay byte 50 gives 100 + 50 = 150.
    for (int k = 0; k < 4; ++k) dst[k] = static_cast<uint8_t>(((dst[k] * (256 - a)) >> 8) + overlay[k]);
  }
}

BlendRowFunc SelectBlendRow(int simdLevel) {
  static const BlendRowFunc kByLevel[] = {BlendRow_C, BlendRow_SSE2, BlendRow_AVX2};
  if (simdLevel < 0) simdLevel = 0;
  if (simdLevel > 2) simdLevel = 2;
  return kByLevel[simdLevel];
}

BlendRowFunc GetBlendRow() {
  static const BlendRowFunc chosen = SelectBlendRow(static_cast<int>(DetectSimdLevel()));
  return chosen;
}

}  // namespace zc
