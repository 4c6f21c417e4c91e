// CNewScale's pass on arm64's Advanced SIMD, the 128-bit level's passes there:
// each line's two source lines blended 16 bytes at a time with widening
// multiply-accumulates, then transposed with zips into the pixels' output
// rows.  The parts that are not a whole tile go through the plain pass.
#include <arm_neon.h>

#include <cstdint>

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

// One output line's taps: source lines a and a + lb (one pointer a line for
// the loops to carry), weights wa and wb in every byte.
struct Taps {
  const uint8_t* a;
  size_t lb;
  uint8x16_t wa;
  uint8x16_t wb;
  uint8x16_t At(size_t s) const { return Blend(vld1q_u8(a + s), vld1q_u8(a + lb + s), wa, wb); }
};

// The taps of lines o .. o + 3, their eight weights taken by one load.
inline void Taps4(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights, uint32_t o,
                  Taps* t) {
  const uint8x8_t w = vmovn_u16(vld1q_u16(weights + 2 * size_t{o}));
  t[0].wa = vdupq_lane_u8(w, 0);
  t[0].wb = vdupq_lane_u8(w, 1);
  t[1].wa = vdupq_lane_u8(w, 2);
  t[1].wb = vdupq_lane_u8(w, 3);
  t[2].wa = vdupq_lane_u8(w, 4);
  t[2].wb = vdupq_lane_u8(w, 5);
  t[3].wa = vdupq_lane_u8(w, 6);
  t[3].wb = vdupq_lane_u8(w, 7);
  for (int g = 0; g < 4; ++g) {
    t[g].a = lines + static_cast<size_t>(pos[o + g]) * lineBytes;
    t[g].lb = lineBytes;
  }
}

inline void Store16(uint8_t* p, uint32x4_t v) { vst1q_u8(p, vreinterpretq_u8_u32(v)); }
// The low and the high 8 bytes of v to p and q.
inline void Store8x2(uint8_t* p, uint8_t* q, uint8x16_t v) {
  vst1_u8(p, vget_low_u8(v));
  vst1_u8(q, vget_high_u8(v));
}
inline uint16x8_t Zip1U8(uint8x16_t a, uint8x16_t b) { return vreinterpretq_u16_u8(vzip1q_u8(a, b)); }
inline uint16x8_t Zip2U8(uint8x16_t a, uint8x16_t b) { return vreinterpretq_u16_u8(vzip2q_u8(a, b)); }
inline uint32x4_t Zip1U16(uint16x8_t a, uint16x8_t b) { return vreinterpretq_u32_u16(vzip1q_u16(a, b)); }
inline uint32x4_t Zip2U16(uint16x8_t a, uint16x8_t b) { return vreinterpretq_u32_u16(vzip2q_u16(a, b)); }

// 4-byte words of four byte vectors: w[q] holds a[i] b[i] c[i] d[i] for the
// pixels i = 4q .. 4q + 3.
inline void Words(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d, uint32x4_t w[4]) {
  const uint16x8_t ab0 = Zip1U8(a, b), ab1 = Zip2U8(a, b), cd0 = Zip1U8(c, d), cd1 = Zip2U8(c, d);
  w[0] = Zip1U16(ab0, cd0);
  w[1] = Zip2U16(ab0, cd0);
  w[2] = Zip1U16(ab1, cd1);
  w[3] = Zip2U16(ab1, cd1);
}

// Row strides 1, 2, 3 and 4 times the output stride.
struct Strides {
  size_t s1, s2, s3, s4;
  explicit Strides(size_t s) : s1(s), s2(2 * s), s3(3 * s), s4(4 * s) {}
};

// Four rows of 16 bytes from the 4 pixels of four lines: a 4 x 4 transpose
// of words.
inline void Rows16(uint8_t* row, const Strides& st, uint8x16_t l0, uint8x16_t l1, uint8x16_t l2, uint8x16_t l3) {
  const uint32x4_t r0 = vreinterpretq_u32_u8(l0), r1 = vreinterpretq_u32_u8(l1);
  const uint32x4_t r2 = vreinterpretq_u32_u8(l2), r3 = vreinterpretq_u32_u8(l3);
  const uint64x2_t e0 = vreinterpretq_u64_u32(vtrn1q_u32(r0, r1)), e1 = vreinterpretq_u64_u32(vtrn2q_u32(r0, r1));
  const uint64x2_t e2 = vreinterpretq_u64_u32(vtrn1q_u32(r2, r3)), e3 = vreinterpretq_u64_u32(vtrn2q_u32(r2, r3));
  Store16(row, vreinterpretq_u32_u64(vtrn1q_u64(e0, e2)));
  Store16(row + st.s1, vreinterpretq_u32_u64(vtrn1q_u64(e1, e3)));
  Store16(row + st.s2, vreinterpretq_u32_u64(vtrn2q_u64(e0, e2)));
  Store16(row + st.s3, vreinterpretq_u32_u64(vtrn2q_u64(e1, e3)));
}

// 4 lines x `pixels` (a multiple of 4) pixels of 4 bytes into the rows from
// `row` on, 4 pixels a tile and four tiles a step where they fit, the row
// and the source offset carried from tile to tile.
void Lines4(const Taps* t, uint32_t pixels, uint8_t* row, const Strides& st) {
  const size_t end = 4 * size_t{pixels}, end16 = 4 * size_t{pixels & ~15u};
  size_t s = 0;
  auto tile = [&] {
    Rows16(row, st, t[0].At(s), t[1].At(s), t[2].At(s), t[3].At(s));
    s += 16;
    row += st.s4;
  };
  while (s < end16) {
    tile();
    tile();
    tile();
    tile();
  }
  while (s < end) tile();
}

// Four rows of 12 bytes, w0[i] w1[i] w2[i] to row i.
inline void Rows12(uint8_t* row, size_t stride, uint32x4_t w0, uint32x4_t w1, uint32x4_t w2) {
  const uint8x16_t lo = vreinterpretq_u8_u32(vzip1q_u32(w0, w1)), hi = vreinterpretq_u8_u32(vzip2q_u32(w0, w1));
  Store8x2(row, row + stride, lo);
  Store8x2(row + 2 * stride, row + 3 * stride, hi);
  vst1q_lane_u32(reinterpret_cast<uint32_t*>(row + 8), w2, 0);
  vst1q_lane_u32(reinterpret_cast<uint32_t*>(row + stride + 8), w2, 1);
  vst1q_lane_u32(reinterpret_cast<uint32_t*>(row + 2 * stride + 8), w2, 2);
  vst1q_lane_u32(reinterpret_cast<uint32_t*>(row + 3 * stride + 8), w2, 3);
}

// 4 lines x 16 pixels of 3 bytes a step: the structure load splits each
// line's pixels into their three bytes; a pixel's 12 results (three bytes of
// four lines) are three words, each interleaved from four of the blended
// vectors.
void Lines3(const Taps* t, size_t s, uint8_t* row, size_t outStride) {
  uint8x16_t r[4][3];
  for (int g = 0; g < 4; ++g) {
    const uint8x16x3_t a = vld3q_u8(t[g].a + s), b = vld3q_u8(t[g].a + t[g].lb + s);
    for (int c = 0; c < 3; ++c) r[g][c] = Blend(a.val[c], b.val[c], t[g].wa, t[g].wb);
  }
  uint32x4_t w0[4], w1[4], w2[4];
  Words(r[0][0], r[0][1], r[0][2], r[1][0], w0);
  Words(r[1][1], r[1][2], r[2][0], r[2][1], w1);
  Words(r[2][2], r[3][0], r[3][1], r[3][2], w2);
  for (int q = 0; q < 4; ++q) Rows12(row + 4 * q * outStride, outStride, w0[q], w1[q], w2[q]);
}

// Groups of four output lines: `step` writes the first `whole` pixels of
// each group (a multiple of its width), the plain pass the rest and the last
// lines.
template <class Step>
void QuadLinePass(int n, uint32_t stepPixels, const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                  const uint16_t* weights, uint32_t count, uint32_t pixels, uint8_t* out, size_t outStride,
                  Step step) {
  const uint32_t o4 = count & ~3u, whole = pixels - pixels % stepPixels;
  for (uint32_t o = 0; o < o4; o += 4) {
    Taps t[4];
    Taps4(lines, lineBytes, pos, weights, o, t);
    step(t, whole, out + static_cast<size_t>(n) * o);
  }
  NewScalePassRect_C(n, lines, lineBytes, pos, weights, 0, o4, whole, pixels, out, outStride);
  NewScalePassRect_C(n, lines, lineBytes, pos, weights, o4, count, 0, pixels, out, outStride);
}

}  // namespace

void NewScalePass4_NEON(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
                        uint32_t count, uint32_t pixels, uint8_t* out, size_t outStride) {
  const Strides st(outStride);
  QuadLinePass(4, 4, lines, lineBytes, pos, weights, count, pixels, out, outStride,
               [&st](const Taps* t, uint32_t x4, uint8_t* d) { Lines4(t, x4, d, st); });
}

void NewScalePass3_NEON(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
                        uint32_t count, uint32_t pixels, uint8_t* out, size_t outStride) {
  QuadLinePass(3, 16, lines, lineBytes, pos, weights, count, pixels, out, outStride,
               [outStride](const Taps* t, uint32_t x16, uint8_t* d) {
                 for (uint32_t x = 0; x < x16; x += 16) Lines3(t, 3 * size_t{x}, d + x * outStride, outStride);
               });
}

// 8 lines x 16 pixels of 1 byte a step: an 8 x 16 byte transpose, the
// words of lines 0..3 and 4..7 zipped into the pixels' 8-byte rows.
void NewScalePass1_NEON(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
                        uint32_t count, uint32_t pixels, uint8_t* out, size_t outStride) {
  const uint32_t o8 = count & ~7u, x16 = pixels & ~15u;
  for (uint32_t o = 0; o < o8; o += 8) {
    Taps t[8];
    Taps4(lines, lineBytes, pos, weights, o, t);
    Taps4(lines, lineBytes, pos, weights, o + 4, t + 4);
    uint8_t* d = out + o;
    for (uint32_t x = 0; x < x16; x += 16) {
      uint32x4_t lo[4], hi[4];  // lines 0..3 and 4..7, pixels 4q .. 4q + 3
      Words(t[0].At(x), t[1].At(x), t[2].At(x), t[3].At(x), lo);
      Words(t[4].At(x), t[5].At(x), t[6].At(x), t[7].At(x), hi);
      uint8_t* row = d + x * outStride;
      for (int q = 0; q < 4; ++q) {
        uint8_t* p = row + 4 * q * outStride;
        Store8x2(p, p + outStride, vreinterpretq_u8_u32(vzip1q_u32(lo[q], hi[q])));
        Store8x2(p + 2 * outStride, p + 3 * outStride, vreinterpretq_u8_u32(vzip2q_u32(lo[q], hi[q])));
      }
    }
  }
  NewScalePassRect_C(1, lines, lineBytes, pos, weights, 0, o8, x16, pixels, out, outStride);
  NewScalePassRect_C(1, lines, lineBytes, pos, weights, o8, count, 0, pixels, out, outStride);
}

}  // namespace zc
