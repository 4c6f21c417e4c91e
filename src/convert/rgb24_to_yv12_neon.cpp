// 24-bit RGB -> planar 4:2:0 on arm64's Advanced SIMD, in place of the
// SIMDe-built SSE2 row there: the structure load splits 16 pixels into their
// B, G and R bytes (which the SSE2 row gathers with shuffles), luma is three
// widening multiply-accumulates, and the 2 x 2 sums are pairwise widening
// adds.  The other formats keep the 128-bit table's rows.
#include <arm_neon.h>

#include <cstdint>

#include "convert/rgb_to_yv12_kernels.h"

namespace zc {
namespace {

// ((66 R + 129 G + 25 B) >> 8) + 16: at most 220 * 255 before the shift, so
// 16-bit sums are exact.
inline uint8x16_t Luma(const uint8x16x3_t& p) {
  const uint8x16_t b = p.val[0], g = p.val[1], r = p.val[2];
  const uint8x16_t kr = vdupq_n_u8(kYR), kg = vdupq_n_u8(kYG), kb = vdupq_n_u8(kYB);
  const uint16x8_t lo = vmlal_u8(vmlal_u8(vmull_u8(vget_low_u8(r), vget_low_u8(kr)), vget_low_u8(g), vget_low_u8(kg)),
                                 vget_low_u8(b), vget_low_u8(kb));
  const uint16x8_t hi = vmlal_high_u8(vmlal_high_u8(vmull_high_u8(r, kr), g, kg), b, kb);
  return vaddq_u8(vshrn_high_n_u16(vshrn_n_u16(lo, 8), hi, 8), vdupq_n_u8(16));
}

// (kr SR + kg SG + kb SB) >> 10 of eight 2 x 2 sums (each at most 1020), in
// 32 bits; the narrowing shift keeps the low bits, which are those of the
// arithmetic shift.
inline int16x8_t Chroma(int16x8_t sr, int16x8_t sg, int16x8_t sb, int16_t kr, int16_t kg, int16_t kb) {
  const int32x4_t lo =
      vmlal_n_s16(vmlal_n_s16(vmull_n_s16(vget_low_s16(sr), kr), vget_low_s16(sg), kg), vget_low_s16(sb), kb);
  const int32x4_t hi = vmlal_high_n_s16(vmlal_high_n_s16(vmull_high_n_s16(sr, kr), sg, kg), sb, kb);
  return vshrn_high_n_s32(vshrn_n_s32(lo, 10), hi, 10);
}

// The sums of the 2 x 2 blocks of one channel of two rows.
inline int16x8_t Sums(uint8x16_t top, uint8x16_t bottom) {
  return vreinterpretq_s16_u16(vpadalq_u8(vpaddlq_u8(top), bottom));
}

}  // namespace

void Rgb24Yv12Row_NEON(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                       int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8x16x3_t p0 = vld3q_u8(s0 + 3 * static_cast<intptr_t>(x));
    const uint8x16x3_t p1 = vld3q_u8(s1 + 3 * static_cast<intptr_t>(x));
    vst1q_u8(y0 + x, Luma(p0));
    vst1q_u8(y1 + x, Luma(p1));
    const int16x8_t sb = Sums(p0.val[0], p1.val[0]), sg = Sums(p0.val[1], p1.val[1]), sr = Sums(p0.val[2], p1.val[2]);
    const int16x8_t cu = Chroma(sr, sg, sb, kUR, kUG, kUB), cv = Chroma(sr, sg, sb, kVR, kVG, kVB);
    // Both lie in [-112, 111], so the low bytes plus 128 are the samples.
    const uint8x16_t uv = vaddq_u8(vreinterpretq_u8_s8(vmovn_high_s16(vmovn_s16(cu), cv)), vdupq_n_u8(128));
    vst1_u8(u + x / 2, vget_low_u8(uv));
    vst1_u8(v + x / 2, vget_high_u8(uv));
  }
  if (x < width) {
    kRgbYv12Plain.rgb24(s0 + 3 * static_cast<intptr_t>(x), s1 + 3 * static_cast<intptr_t>(x), y0 + x, y1 + x,
                        u + x / 2, v + x / 2, width - x);
  }
}

const RgbYv12Kernels& RgbYv12KernelsNeon() {
  static const RgbYv12Kernels k = [] {
    RgbYv12Kernels t = kRgbYv12Sse2;
    t.rgb24 = &Rgb24Yv12Row_NEON;
    return t;
  }();
  return k;
}

}  // namespace zc
