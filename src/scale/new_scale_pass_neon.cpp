// CNewScale's pass on arm64's Advanced SIMD, the 128-bit level's passes there:
// each line's two source lines blended 16 bytes at a time with widening
// multiply-accumulates, and the transposed results written by lane stores of
// structures, each of which puts one pixel's bytes of several output lines
// into its output row.  The parts that are not a whole tile go through the
// plain pass.
#include <arm_neon.h>

#include <cstdint>
#include <utility>

#include "scale/new_scale_kernels.h"

namespace zc {
namespace {

// (a * wa + b * wb) >> 6 bytewise.  The tables' weights are at most 64 and
// sum to at most 64, so the 16-bit sums are exact, and the saturating narrow
// is the plain function's clamp.
inline uint8x16_t Blend(uint8x16_t a, uint8x16_t b, uint8x16_t wa, uint8x16_t wb) {
  const uint16x8_t lo = vmlal_u8(vmull_u8(vget_low_u8(a), vget_low_u8(wa)), vget_low_u8(b), vget_low_u8(wb));
  const uint16x8_t hi = vmlal_high_u8(vmull_high_u8(a, wa), b, wb);
  return vqshrn_high_n_u16(vqshrn_n_u16(lo, 6), hi, 6);
}

struct Taps {
  const uint8_t* a;
  const uint8_t* b;
  uint8x16_t wa;
  uint8x16_t wb;
  uint8x16_t At(size_t s) const { return Blend(vld1q_u8(a + s), vld1q_u8(b + s), wa, wb); }
};

inline Taps TapsFor(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
                    uint32_t o) {
  Taps t;
  t.a = lines + static_cast<size_t>(pos[o]) * lineBytes;
  t.b = t.a + lineBytes;
  t.wa = vdupq_n_u8(static_cast<uint8_t>(weights[2 * o]));
  t.wb = vdupq_n_u8(static_cast<uint8_t>(weights[2 * o + 1]));
  return t;
}

// Lane L of the structure to row + L * stride, for every L of the sequence.
template <size_t... L>
inline void Lanes(uint8_t* row, size_t stride, const uint8x16x3_t& v, std::index_sequence<L...>) {
  (vst3q_lane_u8(row + L * stride, v, L), ...);
}
template <size_t... L>
inline void Lanes(uint8_t* row, size_t stride, const uint16x8x4_t& v, std::index_sequence<L...>) {
  (vst4q_lane_u16(reinterpret_cast<uint16_t*>(row + L * stride), v, L), ...);
}
template <size_t... L>
inline void Lanes(uint8_t* row, size_t stride, const uint32x4x4_t& v, std::index_sequence<L...>) {
  (vst4q_lane_u32(reinterpret_cast<uint32_t*>(row + L * stride), v, L), ...);
}

// G lines (a multiple of 4) x 4 pixels of 4 bytes a step: per group of four
// lines, one store puts a pixel's four results into its row.
template <int G>
void Lines4(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights, uint32_t o,
            uint32_t pixels, uint8_t* out, size_t outStride) {
  Taps t[G];
  for (int g = 0; g < G; ++g) t[g] = TapsFor(lines, lineBytes, pos, weights, o + g);
  uint8_t* d = out + 4 * static_cast<size_t>(o);
  const uint32_t x4 = pixels & ~3u;
  for (uint32_t x = 0; x < x4; x += 4) {
    const size_t s = 4 * size_t{x};
    uint8_t* row = d + x * outStride;
    for (int g = 0; g < G; g += 4) {
      const uint32x4x4_t r = {{vreinterpretq_u32_u8(t[g].At(s)), vreinterpretq_u32_u8(t[g + 1].At(s)),
                               vreinterpretq_u32_u8(t[g + 2].At(s)), vreinterpretq_u32_u8(t[g + 3].At(s))}};
      Lanes(row + 4 * g, outStride, r, std::make_index_sequence<4>());
    }
  }
}

// G lines x 16 pixels of 3 bytes a step: the structure load splits each
// line's pixels into their three bytes, and one store puts a pixel's three
// bytes of one line into its row.
template <int G>
void Lines3(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights, uint32_t o,
            uint32_t pixels, uint8_t* out, size_t outStride) {
  Taps t[G];
  for (int g = 0; g < G; ++g) t[g] = TapsFor(lines, lineBytes, pos, weights, o + g);
  uint8_t* d = out + 3 * static_cast<size_t>(o);
  const uint32_t x16 = pixels & ~15u;
  for (uint32_t x = 0; x < x16; x += 16) {
    const size_t s = 3 * size_t{x};
    uint8_t* row = d + x * outStride;
    for (int g = 0; g < G; ++g) {
      const uint8x16x3_t a = vld3q_u8(t[g].a + s), b = vld3q_u8(t[g].b + s);
      uint8x16x3_t r;
      for (int c = 0; c < 3; ++c) r.val[c] = Blend(a.val[c], b.val[c], t[g].wa, t[g].wb);
      Lanes(row + 3 * g, outStride, r, std::make_index_sequence<16>());
    }
  }
}

}  // namespace

void NewScalePass4_NEON(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
                        uint32_t count, uint32_t pixels, uint8_t* out, size_t outStride) {
  const uint32_t o16 = count & ~15u, o4 = count & ~3u, x4 = pixels & ~3u;
  uint32_t o = 0;
  for (; o < o16; o += 16) Lines4<16>(lines, lineBytes, pos, weights, o, pixels, out, outStride);
  for (; o < o4; o += 4) Lines4<4>(lines, lineBytes, pos, weights, o, pixels, out, outStride);
  NewScalePassRect_C(4, lines, lineBytes, pos, weights, 0, o4, x4, pixels, out, outStride);
  NewScalePassRect_C(4, lines, lineBytes, pos, weights, o4, count, 0, pixels, out, outStride);
}

void NewScalePass3_NEON(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
                        uint32_t count, uint32_t pixels, uint8_t* out, size_t outStride) {
  const uint32_t o4 = count & ~3u, x16 = pixels & ~15u;
  uint32_t o = 0;
  for (; o < o4; o += 4) Lines3<4>(lines, lineBytes, pos, weights, o, pixels, out, outStride);
  for (; o < count; ++o) Lines3<1>(lines, lineBytes, pos, weights, o, pixels, out, outStride);
  NewScalePassRect_C(3, lines, lineBytes, pos, weights, 0, count, x16, pixels, out, outStride);
}

// 8 lines x 16 pixels of 1 byte a step: neighbouring lines zipped into
// 16-bit pairs, so one store puts a pixel's eight results into its row.
void NewScalePass1_NEON(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
                        uint32_t count, uint32_t pixels, uint8_t* out, size_t outStride) {
  const uint32_t o8 = count & ~7u, x16 = pixels & ~15u;
  for (uint32_t o = 0; o < o8; o += 8) {
    Taps t[8];
    for (int g = 0; g < 8; ++g) t[g] = TapsFor(lines, lineBytes, pos, weights, o + g);
    uint8_t* d = out + o;
    for (uint32_t x = 0; x < x16; x += 16) {
      uint16x8x4_t lo, hi;  // pixels 0..7 and 8..15
      for (int k = 0; k < 4; ++k) {
        const uint8x16_t r0 = t[2 * k].At(x), r1 = t[2 * k + 1].At(x);
        lo.val[k] = vreinterpretq_u16_u8(vzip1q_u8(r0, r1));
        hi.val[k] = vreinterpretq_u16_u8(vzip2q_u8(r0, r1));
      }
      uint8_t* row = d + x * outStride;
      Lanes(row, outStride, lo, std::make_index_sequence<8>());
      Lanes(row + 8 * outStride, outStride, hi, std::make_index_sequence<8>());
    }
  }
  NewScalePassRect_C(1, lines, lineBytes, pos, weights, 0, o8, x16, pixels, out, outStride);
  NewScalePassRect_C(1, lines, lineBytes, pos, weights, o8, count, 0, pixels, out, outStride);
}

}  // namespace zc
