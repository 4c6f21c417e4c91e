// Packed RGB -> planar 4:2:0: the plain row kernels, which define the
// results, the row-pair loop shared by every level, and the public functions.
#include <cstddef>
#include <cstdint>

#include "ZetConv2.h"
#include "convert/rgb_to_yv12_kernels.h"
#include "frame/cpu.h"

namespace zc {
namespace {

template <class Fmt>
inline void Unpack(const uint8_t* row, int x, int* r, int* g, int* b) {
  const uint8_t* p = row + static_cast<ptrdiff_t>(x) * Fmt::kBytes;
  if (Fmt::kKind == SrcKind::k555 || Fmt::kKind == SrcKind::k565) {
    // The word is built from its bytes, low byte first, so neither host byte order nor the
    // alignment of the row matters.
    const int w = p[0] | (p[1] << 8);
    if (Fmt::kKind == SrcKind::k555) {
      *r = (w >> 7) & 248;
      *g = (w >> 2) & 248;
    } else {
      *r = (w >> 8) & 248;
      *g = (w >> 3) & 252;
    }
    *b = (w & 31) << 3;
  } else {
    *r = p[Fmt::kR];
    *g = p[Fmt::kG];
    *b = p[Fmt::kB];
  }
}

// No clamp is needed: the weights add up to 220, so white gives 220 * 255 = 56100, >> 8 = 219,
// plus 16 = 235, and black gives 16.
inline uint8_t LumaOf(int r, int g, int b) {
  return static_cast<uint8_t>(((kYR * r + kYG * g + kYB * b) >> 8) + 16);
}

// Converts two rows to two luma rows and one chroma row. The vector kernels hand it their last
// columns, starting at an even x so that the 2 x 2 blocks still line up. s1 may equal s0 and y1
// equal y0, as for the last row of an odd height.
template <class Fmt>
void PlainRow(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
              uint8_t* v, int width) {
  for (int x = 0; x < width; x += 2) {
    // An odd width repeats the last column: at width 5, x = 4 pairs column 4 with itself, so the
    // chroma sums still hold four samples.
    const int xr = x + 1 < width ? x + 1 : x;
    int r[4], g[4], b[4];
    Unpack<Fmt>(s0, x, &r[0], &g[0], &b[0]);
    Unpack<Fmt>(s0, xr, &r[1], &g[1], &b[1]);
    Unpack<Fmt>(s1, x, &r[2], &g[2], &b[2]);
    Unpack<Fmt>(s1, xr, &r[3], &g[3], &b[3]);
    y0[x] = LumaOf(r[0], g[0], b[0]);
    y1[x] = LumaOf(r[2], g[2], b[2]);
    // The repeated column has no luma sample of its own; writing one would run past the row.
    if (x + 1 < width) {
      y0[x + 1] = LumaOf(r[1], g[1], b[1]);
      y1[x + 1] = LumaOf(r[3], g[3], b[3]);
    }
    const int sr = r[0] + r[1] + r[2] + r[3];
    const int sg = g[0] + g[1] + g[2] + g[3];
    const int sb = b[0] + b[1] + b[2] + b[3];
    // The shift by 10 divides by 4 for the sum of four pixels and by 256 for the weights. The sum
    // can be negative and the shift then rounds down, which the vector kernels must match.
    u[x >> 1] = static_cast<uint8_t>(((kUR * sr + kUG * sg + kUB * sb) >> 10) + 128);
    v[x >> 1] = static_cast<uint8_t>(((kVR * sr + kVG * sg + kVB * sb) >> 10) + 128);
  }
}

}  // namespace

void PackedToYv12Picture(PackedYv12RowFn row, const uint8_t* src, int srcStride, uint8_t* pY,
                         uint8_t* pU, uint8_t* pV, int yStride, int uvStride, int width,
                         int height, int flip) {
  if (width <= 0 || height <= 0) return;
  // Offsets of packed picture rows from src: row r at base + r * step.
  ptrdiff_t base = 0, step = srcStride;
  if (flip) {
    // Flipping starts at the last packed row and walks backwards: with height 4 and stride 100,
    // base is 300 and step -100, so picture row 1 is at 200. The planes are still written
    // top-down.
    base = static_cast<ptrdiff_t>(height - 1) * srcStride;
    step = -step;
  }
  int r = 0;
  for (; r + 1 < height; r += 2) {
    const uint8_t* s0 = src + base + static_cast<ptrdiff_t>(r) * step;
    uint8_t* y0 = pY + static_cast<ptrdiff_t>(r) * yStride;
    const ptrdiff_t c = static_cast<ptrdiff_t>(r >> 1) * uvStride;
    row(s0, s0 + step, y0, y0 + yStride, pU + c, pV + c, width);
  }
  // The last row of an odd height stands in for both rows of its pair. Its luma is written twice
  // with the same values, and its chroma row is the last of (height + 1) / 2.
  if (r < height) {
    const uint8_t* s0 = src + base + static_cast<ptrdiff_t>(r) * step;
    uint8_t* y0 = pY + static_cast<ptrdiff_t>(r) * yStride;
    const ptrdiff_t c = static_cast<ptrdiff_t>(r >> 1) * uvStride;
    row(s0, s0, y0, y0, pU + c, pV + c, width);
  }
}

const RgbYv12Kernels kRgbYv12Plain = {
    SimdLevel::kPlain,   &PlainRow<SrcXRGB>, &PlainRow<SrcRGBX>,  &PlainRow<SrcXBGR>,
    &PlainRow<Src555>,   &PlainRow<Src565>,  &PlainRow<SrcRGB32>, &PlainRow<SrcRGB24>,
};

const RgbYv12Kernels& RgbYv12KernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2, AVX-512.
  static const RgbYv12Kernels* const kByLevel[kSimdLevelCount] = {
      &kRgbYv12Plain, ZC_VECTOR_KERNEL(ZC_NEON_OR(&RgbYv12KernelsNeon(), &kRgbYv12Sse2)), nullptr,
      ZC_VECTOR_KERNEL(&kRgbYv12Avx2), ZC_AVX512_KERNEL(&kRgbYv12Avx512)};
  return LevelTable(kByLevel, level);
}

const RgbYv12Kernels& RgbYv12ActiveKernels() {
  // Picked once, on the first call, with the thread-safe initialization of a local static, so
  // bands running together share one table.
  static const RgbYv12Kernels& active = RgbYv12KernelsFor(BestSimdLevel());
  return active;
}

}  // namespace zc

// The public functions differ only in the row kernel they take from the active table.
#define ZC_RGB_TO_YV12(Name, member)                                                            \
  extern "C" ZC2_API void Name(const uint8_t* src, int srcStride, uint8_t* pY, uint8_t* pU,     \
                               uint8_t* pV, int yStride, int uvStride, int width, int height,   \
                               int flip) {                                                      \
    zc::PackedToYv12Picture(zc::RgbYv12ActiveKernels().member, src, srcStride, pY, pU, pV,       \
                            yStride, uvStride, width, height, flip);                            \
  }

// The table's fields share one function type, so a wrong pairing of name and field would still
// compile. CThreadTeam::ToYV12 splits only functions listed in KnownToYV12; one added here but not
// there runs as a single band.
ZC_RGB_TO_YV12(XRGBToYV12, xrgb)
ZC_RGB_TO_YV12(RGBXToYV12, rgbx)
ZC_RGB_TO_YV12(XBGRToYV12, xbgr)
ZC_RGB_TO_YV12(RGB555ToYV12, rgb555)
ZC_RGB_TO_YV12(RGB565ToYV12, rgb565)
ZC_RGB_TO_YV12(MMXRGB32ToYV12, rgb32)
ZC_RGB_TO_YV12(MMXRGB24ToYV12, rgb24)

#undef ZC_RGB_TO_YV12
