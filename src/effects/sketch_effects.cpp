/*
 * Draws a sketch look in place on four-byte pixels: the inverted luma goes into a spare plane, a
 * box mean of it is streamed row by row, and each mean row drives a colour dodge followed by tone
 * curves and blends with two mask planes. Type 3 keeps colour and uses a 49-pixel window; type 6
 * writes grey and uses 29. The luma of all rows a window touches must be finished before drawing
 * starts, because the blur reads rows below the current one while drawing overwrites the frame. A
 * frame runs whole or in bands of rows; bands share the luma plane, but bands running at once need
 * their own column sums and row buffer.
 */
#include "effects/sketch_effects.h"

#include <cstring>

#include "effects/blocks.h"
#include "effects/sketch_box_rows.h"
#include "effects/sketch_effects_kernels.h"
#include "frame/cpu.h"

namespace zc {

// Sixteen knots, the last repeated for the vector curve look-up.
constexpr uint8_t kSketchKnots3Pre[17] = {0, 0, 0, 0, 0, 0, 0, 21, 47, 74, 100, 126, 152, 178, 204, 230, 230};
// Blue runs only from 51 to 218 while green and red start at 0 and end above 250, so black leaves
// the curves bluish and white yellowish.
constexpr uint8_t kSketchKnots3B[17] = {51, 55, 59, 63, 71, 81, 93, 109, 131, 150, 171, 187, 200, 208, 214, 218, 218};
constexpr uint8_t kSketchKnots3G[17] = {0, 5, 13, 27, 46, 72, 98, 127, 155, 181, 204, 222, 236, 245, 250, 253, 253};
constexpr uint8_t kSketchKnots3R[17] = {0, 5, 12, 24, 43, 66, 92, 121, 149, 175, 199, 218, 231, 242, 248, 251, 251};
constexpr uint8_t kSketchKnots6[17] = {0, 2, 9, 21, 37, 56, 79, 103, 128, 152, 176, 199, 218, 234, 246, 253, 253};

namespace {

// Drops the repeated 17th knot, since the table builder takes exactly sixteen; N below 16 would
// read past the array and fail at compile time.
template <size_t N>
constexpr CurveTable KnotCurve(const uint8_t (&k)[N]) {
  uint8_t k16[16] = {};
  for (int i = 0; i < 16; ++i) k16[i] = k[i];
  return MakeKnotCurve(k16);
}

constexpr CurveTable kCurve3Pre = KnotCurve(kSketchKnots3Pre);
constexpr CurveTable kCurve3B = KnotCurve(kSketchKnots3B);
constexpr CurveTable kCurve3G = KnotCurve(kSketchKnots3G);
constexpr CurveTable kCurve3R = KnotCurve(kSketchKnots3R);
constexpr CurveTable kCurve6 = KnotCurve(kSketchKnots6);

// Rounds up to a multiple of 64: 100 gives 128, and 128 stays 128.
constexpr size_t AlignUp(size_t v) { return (v + 63) & ~size_t(63); }

// grey[p] = 255 - Luma of pixel p.
void InvertedLuma(const uint8_t* frame, int64_t n, uint8_t* grey) {
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t* p = frame + 4 * i;
    grey[i] = static_cast<uint8_t>(255 - Luma(p[0], p[1], p[2]));
  }
}

// Work layout in spare plane 2: grey plane, column sums, one row of means.
struct SketchWork {
  uint8_t* grey;
  uint16_t* col;
  uint8_t* row;
};

// The offsets are multiples of 64, so col is as well aligned as work itself. For 100 x 50 pixels
// the grey plane takes 5000 bytes, col starts at 5056 and row at 5312; work must reach W bytes
// past that.
SketchWork LayOut(uint8_t* work, int W, int H) {
  const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
  SketchWork s;
  s.grey = work;
  const size_t colOff = AlignUp(n);
  s.col = reinterpret_cast<uint16_t*>(work + colOff);
  s.row = work + AlignUp(colOff + 2 * static_cast<size_t>(W));
  return s;
}

template <bool kAlpha255>
void Row6(uint8_t* px, const uint8_t* grey, const uint8_t* d, const uint8_t* m0, const uint8_t* m1, int W) {
  for (int x = 0; x < W; ++x, px += 4, m0 += 4, m1 += 4) {
    // The luma is recovered from the grey plane, so the frame's colours are not read here at all.
    const int Y = 255 - grey[x];
    // In a flat area d is close to 255 - Y, which drives the dodge toward white; a pixel darker
    // than its surroundings stays darker, and that leaves the lines.
    const int t = kCurve6[ColorDodge(Y, d[x])];
    // The weights sum to 128, so the shift by 7 keeps the byte range: a product of 100 with t =
    // 200 gives (5000 + 15600) >> 7 = 160. Only byte 0 of each mask pixel counts, as the result is
    // grey.
    const int u = ((Multiply(m0[0], t)) * 50 + t * 78) >> 7;
    const int o = ClampByte(Mix(Screen(u, m1[0]), 80, u, 48));
    px[0] = px[1] = px[2] = static_cast<uint8_t>(o);
    if (kAlpha255) px[3] = 255;
  }
}

template <bool kAlpha255>
void Row3(uint8_t* px, const uint8_t* grey, const uint8_t* d, const uint8_t* m0, const uint8_t* m1, int W) {
  for (int x = 0; x < W; ++x, px += 4, m0 += 4, m1 += 4) {
    const int Y = 255 - grey[x];
    // Read before the writes below, which replace the same bytes.
    const int b0 = px[0], g0 = px[1], r0 = px[2];
    const int tb = kCurve3Pre[ColorDodge(b0, d[x])];
    // Green and red share this value, taken from the luma without the dodge; only blue is dodged
    // against the blur.
    const int ty = kCurve3Pre[Y];
    // A light blend, 15 parts of 128 against 113 of the original: tb = 230 over b0 = 100 gives
    // 14750 >> 7 = 115.
    const int ub = ClampByte((tb * 15 + b0 * 113) >> 7);
    const int ug = ClampByte((ty * 15 + g0 * 113) >> 7);
    const int ur = ClampByte((ty * 15 + r0 * 113) >> 7);
    px[0] = static_cast<uint8_t>(MaskOver(kCurve3B[Multiply(m0[0], ub)], m1[0]));
    px[1] = static_cast<uint8_t>(MaskOver(kCurve3G[Multiply(m0[1], ug)], m1[1]));
    px[2] = static_cast<uint8_t>(MaskOver(kCurve3R[Multiply(m0[2], ur)], m1[2]));
    if (kAlpha255) px[3] = 255;
  }
}

template <bool kType3, bool kAlpha255>
void SketchRows(uint8_t* frame, int W, int H, const MaskPlanesView& v, const SketchKernels& kern, int y0, int y1,
                uint16_t* col, uint8_t* rowBuf) {
  const int64_t w = W;
  const uint8_t* grey = v.work;
  // Vector rows serve only the variants that set the fourth byte to 255; the others must leave it
  // alone and take the scalar row.
  const SketchRowFn vrow = kAlpha255 ? (kType3 ? kern.row3 : kern.row6) : nullptr;
  // Near the border, or everywhere if the picture is smaller than the window, d is the unblurred
  // grey row. A column sum is at most 49 * 255 = 12495, well inside 16 bits.
  BoxMeanRowRange(grey, W, H, kType3 ? 49 : 29, kern.box, col, rowBuf, y0, y1, [&](int y, const uint8_t* d) {
    const int64_t o = y * w;
    uint8_t* px = frame + 4 * o;
    const uint8_t* g = grey + o;
    const uint8_t* m0 = v.m0 + 4 * o;
    const uint8_t* m1 = v.m1 + 4 * o;
    // The vector row returns how many pixels it did, and the scalar row continues from there; with
    // no vector row x is 0 and the scalar code does the whole row.
    const int x = vrow ? vrow(px, g, d, m0, m1, W) : 0;
    if (kType3)
      Row3<kAlpha255>(px + 4 * x, g + x, d + x, m0 + 4 * x, m1 + 4 * x, W - x);
    else
      Row6<kAlpha255>(px + 4 * x, g + x, d + x, m0 + 4 * x, m1 + 4 * x, W - x);
  });
}

template <bool kType3, bool kAlpha255>
void SketchFrame(uint8_t* frame, int W, int H, const MaskPlanesView& v, const SketchKernels& kern) {
  if (W <= 0 || H <= 0) return;
  const SketchWork s = LayOut(v.work, W, H);
  SketchLumaRows(kern, frame, W, v, 0, H);
  SketchRows<kType3, kAlpha255>(frame, W, H, v, kern, 0, H, s.col, s.row);
}

// Planes 0 and 1 are the masks; plane 2 is work space, and its contents are overwritten on every
// frame.
MaskPlanesView View(DFS::MaskPlanes* planes) { return {planes->planes[0], planes->planes[1], planes->planes[2]}; }

}  // namespace

// Fills rows y0 to y1 - 1 of the grey plane. A band drawn later also reads up to (k - 1) / 2 rows
// above and below itself, so the neighbours' luma must be done first.
void SketchLumaRows(const SketchKernels& kern, const uint8_t* frame, int W, const MaskPlanesView& v, int y0, int y1) {
  const int64_t p0 = static_cast<int64_t>(W) * y0, n = static_cast<int64_t>(W) * (y1 - y0);
  const int64_t done = kern.invertedLuma ? kern.invertedLuma(frame + 4 * p0, n, v.work + p0) : 0;
  InvertedLuma(frame + 4 * (p0 + done), n - done, v.work + p0 + done);
}

// Maps an effect function to the row function and kernels that do the same work in bands. For an
// unknown function it returns false and leaves *b untouched.
bool SketchBandsOf(DFS::FrameFunc fn, SketchBands* b) {
  struct Known {
    DFS::FrameFunc fn;
    bool type3, alpha255;
    const SketchKernels* kern;
  };
  static const Known kKnown[] = {
      {Effect3_C, true, false, &kSketchPlain},
      {Effect6_C, false, false, &kSketchPlain},
#ifdef ZC_HAVE_SIMD
      {Effect3_SSE<SimdLevel::kSse2>, true, true, &SketchKernelsFor(SimdLevel::kSse2)},
      {Effect3_SSE2<SimdLevel::kSse2>, true, true, &SketchKernelsFor(SimdLevel::kSse2)},
      {Effect6_SSE<SimdLevel::kSse2>, false, true, &SketchKernelsFor(SimdLevel::kSse2)},
      {Effect6_SSE2<SimdLevel::kSse2>, false, true, &SketchKernelsFor(SimdLevel::kSse2)},
      {Effect3_SSE<SimdLevel::kAvx2>, true, true, &SketchKernelsFor(SimdLevel::kAvx2)},
      {Effect3_SSE2<SimdLevel::kAvx2>, true, true, &SketchKernelsFor(SimdLevel::kAvx2)},
      {Effect6_SSE<SimdLevel::kAvx2>, false, true, &SketchKernelsFor(SimdLevel::kAvx2)},
      {Effect6_SSE2<SimdLevel::kAvx2>, false, true, &SketchKernelsFor(SimdLevel::kAvx2)},
#ifdef ZC_HAVE_AVX512
      {Effect3_SSE<SimdLevel::kAvx512>, true, true, &SketchKernelsFor(SimdLevel::kAvx512)},
      {Effect3_SSE2<SimdLevel::kAvx512>, true, true, &SketchKernelsFor(SimdLevel::kAvx512)},
      {Effect6_SSE<SimdLevel::kAvx512>, false, true, &SketchKernelsFor(SimdLevel::kAvx512)},
      {Effect6_SSE2<SimdLevel::kAvx512>, false, true, &SketchKernelsFor(SimdLevel::kAvx512)},
#endif
#endif
  };
  for (const Known& k : kKnown) {
    if (k.fn != fn) continue;
    b->kern = k.kern;
    b->rows = k.type3 ? (k.alpha255 ? SketchRows<true, true> : SketchRows<true, false>)
                      : (k.alpha255 ? SketchRows<false, true> : SketchRows<false, false>);
    return true;
  }
  return false;
}

MaskPlanesView SketchView(DFS::MaskPlanes* planes) { return View(planes); }

// Slides the column sums down one row: add enters and sub leaves. A null sub only adds, which is
// how the first window is built from zeroed sums.
void BoxColUpdate_C(uint16_t* col, const uint8_t* add, const uint8_t* sub, int W) {
  if (sub) {
    for (int x = 0; x < W; ++x) col[x] = static_cast<uint16_t>(col[x] + add[x] - sub[x]);
  } else {
    for (int x = 0; x < W; ++x) col[x] = static_cast<uint16_t>(col[x] + add[x]);
  }
}

// Writes only out[r] to out[W - 1 - r], so the caller fills the margins; needs odd k and W >= k.
void BoxRowMeans_C(const uint16_t* col, int W, int k, uint32_t M, uint8_t* out) {
  const int r = (k - 1) / 2;
  uint32_t S = 0;
  for (int x = 0; x < k; ++x) S += col[x];
  // M is 2^32 / k^2 rounded down, so an exact mean above 0 comes out one lower: for k = 29 a flat
  // 100 gives S = 84100 and the result 99. Other kernels need the same truncation to match these
  // bytes.
  out[r] = static_cast<uint8_t>((static_cast<uint64_t>(S) * M) >> 32);
  for (int x = r + 1; x <= W - 1 - r; ++x) {
    // Adding before subtracting keeps S from dipping below zero as the window moves.
    S += col[x + r];
    S -= col[x - r - 1];
    out[x] = static_cast<uint8_t>((static_cast<uint64_t>(S) * M) >> 32);
  }
}

const SketchKernels kSketchPlain = {SimdLevel::kPlain, {BoxColUpdate_C, BoxRowMeans_C}, nullptr, nullptr, nullptr};
#ifdef ZC_HAVE_SIMD
// Only the box mean is vectorised here; the null entries send the luma and the pixel rows to the
// scalar code.
const SketchKernels kSketchSse2 = {SimdLevel::kSse2, {BoxColUpdate_SSE2, BoxRowMeans_SSE2}, nullptr, nullptr, nullptr};
const SketchKernels kSketchAvx2 = {SimdLevel::kAvx2, {BoxColUpdate_AVX2, BoxRowMeans_AVX2}, InvertedLuma_AVX2, Row3_AVX2,
                                   Row6_AVX2};
#endif

const SketchKernels& SketchKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2.
  static const SketchKernels* const kByLevel[kSimdLevelCount] = {&kSketchPlain, ZC_VECTOR_KERNEL(&kSketchSse2), nullptr, ZC_VECTOR_KERNEL(&kSketchAvx2)};
  return LevelTable(kByLevel, level);
}

// Must match the layout BoxMean uses, plus 64 spare bytes: 100 x 50 gives 5056 + 256 + 100 + 64 =
// 5476.
size_t BoxMeanWorkSize(int W, int H) {
  if (W <= 0 || H <= 0) return 0;
  return AlignUp(static_cast<size_t>(W) * static_cast<size_t>(H)) + AlignUp(2 * static_cast<size_t>(W)) +
         static_cast<size_t>(W) + 64;
}

// Blurs in place, leaving the border of (k - 1) / 2 pixels, and any plane smaller than the window,
// unchanged. k must be odd and at most 257, or the 16-bit column sums could overflow.
void BoxMean(uint8_t* plane, int W, int H, int k, uint8_t* work) {
  if (W <= 0 || H <= 0 || W < k || H < k) return;
  const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
  // The means are taken from a copy, because later windows still need source rows that have
  // already been replaced in plane.
  std::memcpy(work, plane, n);
  uint16_t* col = reinterpret_cast<uint16_t*>(work + AlignUp(n));
  uint8_t* row = work + AlignUp(n) + AlignUp(2 * static_cast<size_t>(W));
  const int64_t w = W;
  BoxMeanRows(work, W, H, k, kSketchPlain.box, col, row,
              [&](int y, const uint8_t* d) { std::memcpy(plane + y * w, d, static_cast<size_t>(W)); });
}

// Turns the run-time flag into a template instance, so the per-pixel loop has no test for it. With
// alpha255 false the vector rows in kern go unused.
void SketchFrame3(uint8_t* frame, int W, int H, const MaskPlanesView& v, const SketchKernels& kern, bool alpha255) {
  if (alpha255)
    SketchFrame<true, true>(frame, W, H, v, kern);
  else
    SketchFrame<true, false>(frame, W, H, v, kern);
}

void SketchFrame6(uint8_t* frame, int W, int H, const MaskPlanesView& v, const SketchKernels& kern, bool alpha255) {
  if (alpha255)
    SketchFrame<false, true>(frame, W, H, v, kern);
  else
    SketchFrame<false, false>(frame, W, H, v, kern);
}

void Effect3_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  SketchFrame3(frame, width, height, View(planes), kSketchPlain, false);
}
void Effect6_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  SketchFrame6(frame, width, height, View(planes), kSketchPlain, false);
}

}  // namespace zc
