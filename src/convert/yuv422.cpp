// Packed 4:2:2 <-> planar 4:2:0: the plain row kernels, which define the
// results, the picture loop of the planar -> packed direction, and the public
// functions (the packed -> planar direction shares the RGB row-pair loop).
#include <cstddef>
#include <cstdint>

#include "ZetConv2.h"
#include "convert/rgb_to_yv12_kernels.h"
#include "convert/yuv422_kernels.h"
#include "frame/cpu.h"

namespace zc {
namespace {

// Each step handles one 4-byte group, two pixels sharing one U and one V, so x stays even and 2 *
// x is the group's byte offset. Luma is copied unchanged; chroma merges the same group of both
// rows. When s0 and s1 are the same row, the average returns that row's chroma unchanged.
template <class Pair>
void PlainToPlanar(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                   uint8_t* v, int width) {
  for (int x = 0; x < width; x += 2) {
    const uint8_t* p0 = s0 + 2 * static_cast<ptrdiff_t>(x);
    const uint8_t* p1 = s1 + 2 * static_cast<ptrdiff_t>(x);
    y0[x] = p0[Pair::kY0];
    y1[x] = p1[Pair::kY0];
    // With an odd width the last group has one wanted pixel: at width 5, x = 4 writes y0[4] and
    // u[2] but not y0[5].
    if (x + 1 < width) {
      y0[x + 1] = p0[Pair::kY0 + 2];
      y1[x + 1] = p1[Pair::kY0 + 2];
    }
    // The + 1 rounds halves up: 10 and 13 give 24 >> 1 = 12.
    u[x >> 1] = static_cast<uint8_t>((p0[Pair::kU] + p1[Pair::kU] + 1) >> 1);
    v[x >> 1] = static_cast<uint8_t>((p0[Pair::kV] + p1[Pair::kV] + 1) >> 1);
  }
}

// Whole 4-byte groups are written, so an odd width needs room for width + 1 pixels in dst: width 5
// fills 12 bytes.
template <class Pair>
void PlainToPacked(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
  for (int x = 0; x < width; x += 2) {
    uint8_t* d = dst + 2 * static_cast<ptrdiff_t>(x);
    d[Pair::kY0] = y[x];
    // Past an odd width the last luma sample is repeated, which avoids reading beyond the row of
    // y.
    d[Pair::kY0 + 2] = y[x + 1 < width ? x + 1 : x];
    d[Pair::kU] = u[x >> 1];
    d[Pair::kV] = v[x >> 1];
  }
}

}  // namespace

// Flipping affects only the packed side; the planes are read top-down. With height 4 and dstStride
// 100, flipped rows land at offsets 300, 200, 100, 0.
void Yv12ToPackedPicture(Yv12PackedRowFn row, uint8_t* dst, int dstStride, const uint8_t* pY,
                         const uint8_t* pU, const uint8_t* pV, int yStride, int uvStride, int width,
                         int height, int flip) {
  if (width <= 0 || height <= 0) return;
  ptrdiff_t base = 0, step = dstStride;
  if (flip) {
    base = static_cast<ptrdiff_t>(height - 1) * dstStride;
    step = -step;
  }
  for (int r = 0; r < height; ++r) {
    // Two picture rows share a chroma row without interpolation: height 5 uses chroma rows 0, 0,
    // 1, 1, 2. Widening before the multiplication keeps large offsets from overflowing int.
    const ptrdiff_t c = static_cast<ptrdiff_t>(r >> 1) * uvStride;
    row(pY + static_cast<ptrdiff_t>(r) * yStride, pU + c, pV + c,
        dst + base + static_cast<ptrdiff_t>(r) * step, width);
  }
}

// Entries are matched by position, and neighbours share a signature, so a swapped pair would
// compile and mix up luma and chroma.
const Yuv422Kernels kYuv422Plain = {
    SimdLevel::kPlain,
    &PlainToPlanar<PairUYVY>,
    &PlainToPlanar<PairYUY2>,
    &PlainToPacked<PairUYVY>,
    &PlainToPacked<PairYUY2>,
};

const Yuv422Kernels& Yuv422KernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2.
  static const Yuv422Kernels* const kByLevel[kSimdLevelCount] = {&kYuv422Plain, ZC_VECTOR_KERNEL(&kYuv422Sse2), nullptr, ZC_VECTOR_KERNEL(&kYuv422Avx2)};
  return LevelTable(kByLevel, level);
}

const Yuv422Kernels& Yuv422ActiveKernels() {
  // The static is initialised on the first call, and later calls reuse that choice.
  static const Yuv422Kernels& active = Yuv422KernelsFor(BestSimdLevel());
  return active;
}

}  // namespace zc

extern "C" ZC2_API void MMXUYVYToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU,
                                      uint8_t* pV, int yStride, int uvStride, int width,
                                      int height, int flip) {
  zc::PackedToYv12Picture(zc::Yuv422ActiveKernels().uyvyToYv12, src, srcStride, pY, pU, pV,
                          yStride, uvStride, width, height, flip);
}

extern "C" ZC2_API void MMXYUY2ToYV12(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU,
                                      uint8_t* pV, int yStride, int uvStride, int width,
                                      int height, int flip) {
  zc::PackedToYv12Picture(zc::Yuv422ActiveKernels().yuy2ToYv12, src, srcStride, pY, pU, pV,
                          yStride, uvStride, width, height, flip);
}

// Flip again applies to the packed picture, so a round trip with flip set both ways keeps the
// orientation.
extern "C" ZC2_API void MMXYV12ToUYVY(uint8_t* dst, int dstStride, const uint8_t* pY,
                                      const uint8_t* pU, const uint8_t* pV, int yStride,
                                      int uvStride, int width, int height, int flip) {
  zc::Yv12ToPackedPicture(zc::Yuv422ActiveKernels().yv12ToUyvy, dst, dstStride, pY, pU, pV,
                          yStride, uvStride, width, height, flip);
}

extern "C" ZC2_API void MMXYV12ToYUY2(uint8_t* dst, int dstStride, const uint8_t* pY,
                                      const uint8_t* pU, const uint8_t* pV, int yStride,
                                      int uvStride, int width, int height, int flip) {
  zc::Yv12ToPackedPicture(zc::Yuv422ActiveKernels().yv12ToYuy2, dst, dstStride, pY, pU, pV,
                          yStride, uvStride, width, height, flip);
}
