// 16-bit and 24-bit RGB -> RGB32 on arm64's Advanced SIMD: the 128-bit
// level's table there, in place of the SSE2 file (the structure loads and
// stores do the byte interleaving the SSE2 kernels do with shifts and
// shuffles).  The remaining pixels go through the plain kernel.
#include <arm_neon.h>

#include <cstdint>

#include "convert/rgb_repack_kernels.h"

namespace zc {
namespace {

// Sixteen words a step, split by the structure load into their low and high
// bytes; each field is then one or two byte shifts (a shift-and-insert where
// it straddles the bytes), masked to the bits the plain shift keeps.
template <bool k565>
void NeonWords(const uint16_t* src, uint8_t* dst, intptr_t count) {
  intptr_t i = 0;
  const uint8x16_t m248 = vdupq_n_u8(0xF8), mg = vdupq_n_u8(k565 ? 0xFC : 0xF8);
  for (; i + 16 <= count; i += 16) {
    const uint8x16x2_t w = vld2q_u8(reinterpret_cast<const uint8_t*>(src + i));
    const uint8x16_t lo = w.val[0], hi = w.val[1];
    uint8x16x4_t px;
    px.val[0] = vshlq_n_u8(lo, 3);
    px.val[1] = vandq_u8(k565 ? vsriq_n_u8(vshlq_n_u8(hi, 5), lo, 3) : vsriq_n_u8(vshlq_n_u8(hi, 6), lo, 2), mg);
    px.val[2] = vandq_u8(k565 ? hi : vshlq_n_u8(hi, 1), m248);
    px.val[3] = vdupq_n_u8(0);
    vst4q_u8(dst + 4 * i, px);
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
