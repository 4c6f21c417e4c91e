// The overlay blend on arm64's Advanced SIMD, in place of the SSE2 file: eight
// pixels a step split into channel planes by the structure load, so each
// channel is one widening multiply, d' = ((d << 8) - d a) >> 8, plus o.
// It defines the 128-bit level's entry under the name it has on x86.
#include <arm_neon.h>

#include "overlay/overlay_kernels.h"

namespace zc {

// d' = ((d * (256 - a)) >> 8) + o bytewise, the frame kept where a = 0.
// Steps that are all transparent or all opaque skip the arithmetic.
void BlendRow_SSE2(uint8_t* dst, const uint8_t* overlay, size_t pixels) {
  size_t i = 0;
  for (; i + 8 <= pixels; i += 8, dst += 32, overlay += 32) {
    const uint8x8x4_t o = vld4_u8(overlay);
    const uint8x8_t a = o.val[3];
    if (vmaxv_u8(a) == 0) continue;
    if (vminv_u8(a) == 255) {
      vst4_u8(dst, o);
      continue;
    }
    const uint8x8x4_t d = vld4_u8(dst);
    const uint8x8_t keep = vceq_u8(a, vdup_n_u8(0));
    uint8x8x4_t r;
    for (int k = 0; k < 4; ++k) {
      const uint16x8_t scaled = vsubq_u16(vshll_n_u8(d.val[k], 8), vmull_u8(d.val[k], a));
      r.val[k] = vbsl_u8(keep, d.val[k], vadd_u8(vshrn_n_u16(scaled, 8), o.val[k]));
    }
    vst4_u8(dst, r);
  }
  BlendRow_C(dst, overlay, pixels - i);
}

}  // namespace zc
