// 16-bit and 24-bit RGB -> RGB32 on arm64's Advanced SIMD: the 128-bit
// level's table there, in place of the SSE2 file (the structure loads and
// stores do the 3- and 4-byte interleaving the SSE2 kernels do with shifts and
// shuffles).  The remaining pixels go through the plain kernel.
#include <arm_neon.h>

#include <cstdint>

#include "convert/rgb_repack_kernels.h"

namespace zc {
namespace {

// Fields widened by a plain shift, as the plain kernel: the narrowed shifts
// keep exactly the field's bits at the top of each byte.
template <bool k565>
void NeonWords(const uint16_t* src, uint8_t* dst, intptr_t count) {
  intptr_t i = 0;
  const uint8x8_t m248 = vdup_n_u8(0xF8), g6 = vdup_n_u8(k565 ? 0xFC : 0xF8);
  for (; i + 8 <= count; i += 8) {
    const uint16x8_t w = vld1q_u16(src + i);
    uint8x8x4_t px;
    px.val[0] = vmovn_u16(vshlq_n_u16(w, 3));
    px.val[1] = vand_u8(k565 ? vshrn_n_u16(w, 3) : vshrn_n_u16(w, 2), g6);
    px.val[2] = vand_u8(k565 ? vshrn_n_u16(w, 8) : vshrn_n_u16(w, 7), m248);
    px.val[3] = vdup_n_u8(0);
    vst4_u8(dst + 4 * i, px);
  }
  if (i < count) (k565 ? kRgbRepackPlain.rgb565 : kRgbRepackPlain.rgb555)(src + i, dst + 4 * i, count - i);
}

void NeonRgb24(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8x16x3_t s = vld3q_u8(src + 3 * static_cast<intptr_t>(x));
    const uint8x16x4_t d = {{s.val[0], s.val[1], s.val[2], vdupq_n_u8(255)}};
    vst4q_u8(dst + 4 * static_cast<intptr_t>(x), d);
  }
  if (x < width) {
    kRgbRepackPlain.rgb24(src + 3 * static_cast<intptr_t>(x), dst + 4 * static_cast<intptr_t>(x),
                          width - x);
  }
}

}  // namespace

const RgbRepackKernels kRgbRepackSse2 = {SimdLevel::kSse2, &NeonWords<false>, &NeonWords<true>,
                                         &NeonRgb24};

}  // namespace zc
