// Planar 4:2:0 -> packed RGB: the plain row kernels, which define the
// results, and the public functions.
#include <cstddef>
#include <cstdint>

#include "ZetConv2.h"
#include "convert/yv12_to_rgb_kernels.h"
#include "frame/cpu.h"

namespace zc {
namespace {

// Fixed-point products of each possible sample byte with its coefficient, scaled by 8192, which
// TableRGB removes with its shift by 13. A uint8_t index cannot leave the 256 entries.
struct Yv12Tables {
  int32_t YTable[256];
  int32_t UBTable[256];
  int32_t UGTable[256];
  int32_t VGTable[256];
  int32_t VRTable[256];
};

// Runs at compile time through kTables. The offsets 16 and 128 are taken out here, so low samples
// give negative entries. The two green tables hold plain products, and TableRGB does the
// subtracting.
constexpr Yv12Tables MakeTables() {
  Yv12Tables t{};
  for (int i = 0; i < 256; ++i) {
    t.YTable[i] = kYv12Y * (i - 16);
    t.UBTable[i] = kYv12UB * (i - 128);
    t.UGTable[i] = kYv12UG * (i - 128);
    t.VGTable[i] = kYv12VG * (i - 128);
    t.VRTable[i] = kYv12VR * (i - 128);
  }
  return t;
}

constexpr Yv12Tables kTables = MakeTables();

inline int Clamp255(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }

// Unclamped channel values of the table group for one pixel.
inline void TableRGB(uint8_t y, uint8_t u, uint8_t v, int* r, int* g, int* b) {
  // The terms are summed before the one shift, so each channel rounds once, downwards. With both
  // chroma samples at 128, y = 0 gives 9535 * -16 = -152560, and >> 13 makes that -19; callers
  // must clamp.
  const int32_t yy = kTables.YTable[y];
  *r = (yy + kTables.VRTable[v]) >> 13;
  *g = (yy - kTables.UGTable[u] - kTables.VGTable[v]) >> 13;
  *b = (yy + kTables.UBTable[u]) >> 13;
}

template <class Order>
void TableRow4(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
  for (int c = 0; c < width; ++c) {
    int r, g, b;
    // Two neighbouring pixels share a chroma sample, so an odd width reads (width + 1) / 2 samples
    // from u and from v.
    TableRGB(y[c], u[c >> 1], v[c >> 1], &r, &g, &b);
    uint8_t* p = dst + static_cast<ptrdiff_t>(4) * c;
    p[Order::kR] = static_cast<uint8_t>(Clamp255(r));
    p[Order::kG] = static_cast<uint8_t>(Clamp255(g));
    p[Order::kB] = static_cast<uint8_t>(Clamp255(b));
    p[Order::kX] = static_cast<uint8_t>(Order::kXValue);
  }
}

// Each pixel adds the low three bits of the previous pixel's unclamped value
// (0 at the row start); the value it passes on is its own unclamped sum.
template <bool k565>
void DitherRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
  // Local carries make rows independent: the second row of a pair does not continue the first
  // one's chain.
  int cR = 0, cG = 0, cB = 0;
  for (int c = 0; c < width; ++c) {
    int r, g, b;
    TableRGB(y[c], u[c >> 1], v[c >> 1], &r, &g, &b);
    r += cR & 7;
    g += cG & 7;
    b += cB & 7;
    // Saved before clamping, as later pixels depend on the unclamped bits. A value of -19 is
    // stored as 0 but hands on -19 & 7 = 5, so an equal next pixel becomes -14 and hands on 2.
    cR = r;
    cG = g;
    cB = b;
    const unsigned R5 = static_cast<unsigned>(Clamp255(r)) >> 3;
    const unsigned B5 = static_cast<unsigned>(Clamp255(b)) >> 3;
    // With all channels at 255 this gives 0xFFFF for 565 and 0x7FFF for 555, whose top bit stays
    // 0.
    const unsigned word = k565 ? (R5 << 11) | ((static_cast<unsigned>(Clamp255(g)) >> 2) << 5) | B5
                               : (R5 << 10) | ((static_cast<unsigned>(Clamp255(g)) >> 3) << 5) | B5;
    // Written low byte first, whatever the byte order of the host.
    dst[2 * static_cast<ptrdiff_t>(c)] = static_cast<uint8_t>(word);
    dst[2 * static_cast<ptrdiff_t>(c) + 1] = static_cast<uint8_t>(word >> 8);
  }
}

// 6-bit group: y' = 74 (y - 16), u' = u - 128, v' = v - 128.  The vector
// forms add in saturating 16-bit lanes; saturation is only reached by sums
// that clamp to 255 anyway, so these 32-bit formulas are exact.
template <int kBytes>
void MmxRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int width) {
  for (int c = 0; c < width; ++c) {
    const int yy = kMmxY * (y[c] - 16);
    const int uu = u[c >> 1] - 128;
    const int vv = v[c >> 1] - 128;
    uint8_t* p = dst + static_cast<ptrdiff_t>(kBytes) * c;
    p[0] = static_cast<uint8_t>(Clamp255((yy + kMmxUB * uu) >> 6));
    // Both chroma terms are subtracted before the shift; shifting them separately could change the
    // result by one.
    p[1] = static_cast<uint8_t>(Clamp255((yy - kMmxUG * uu - kMmxVG * vv) >> 6));
    p[2] = static_cast<uint8_t>(Clamp255((yy + kMmxVR * vv) >> 6));
    // Must stay conditional: with 3-byte pixels p[3] is the next pixel's first byte, or lies past
    // the row after the last pixel.
    if (kBytes == 4) p[3] = 0;
  }
}

// The plain kernels convert the two rows one after the other.
template <void (*kRow)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int)>
void PlainPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
               uint8_t* d1, int width) {
  // Both rows use the same chroma row, which is the vertical half of the 4:2:0 sharing.
  kRow(y0, u, v, d0, width);
  kRow(y1, u, v, d1, width);
}

}  // namespace

void Yv12ToRgbPicture(Yv12RgbRowFn row, uint8_t* dst, int dstStride, const uint8_t* pY,
                      const uint8_t* pU, const uint8_t* pV, int yStride, int uvStride, int width,
                      int height, int flip) {
  if (width <= 0 || height <= 0) return;
  ptrdiff_t step = dstStride;
  uint8_t* out = dst;
  // Starts at the last output row and walks upwards: height 5 and stride 100 give an offset of 400
  // and a step of -100. The source is still read top-down.
  if (flip) {
    out = dst + static_cast<ptrdiff_t>(height - 1) * dstStride;
    step = -step;
  }
  const uint8_t* y = pY;
  const uint8_t* u = pU;
  const uint8_t* v = pV;
  int r = 0;
  for (; r + 1 < height; r += 2) {
    row(y, y + yStride, u, v, out, out + step, width);
    y += 2 * static_cast<ptrdiff_t>(yStride);
    u += uvStride;
    v += uvStride;
    out += 2 * step;
  }
  // An odd height leaves one row, passed as both rows of a pair. The kernel writes the same output
  // row twice with equal bytes, so no single-row kernel is needed.
  if (r < height) row(y, y, u, v, out, out, width);
}

// Filled by position, and the two groups differ in order: UB comes second in the first group but
// last in the 6-bit one.
const Yv12Coefs kYv12Coefs = {kYv12Y, kYv12UB, kYv12UG, kYv12VG, kYv12VR,
                               kMmxY,  kMmxVR,  kMmxUG,  kMmxVG,  kMmxUB};

// Also positional: the entries must follow the member order of Yv12RgbKernels, as a swap of two
// would still compile.
const Yv12RgbKernels kYv12RgbPlain = {
    SimdLevel::kPlain,
    &PlainPair<&TableRow4<OrderXRGB>>,
    &PlainPair<&TableRow4<OrderRGBX>>,
    &PlainPair<&TableRow4<OrderXBGR>>,
    &PlainPair<&DitherRow<false>>,
    &PlainPair<&DitherRow<true>>,
    &PlainPair<&MmxRow<4>>,
    &PlainPair<&MmxRow<3>>,
};

const Yv12RgbKernels& Yv12RgbKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2, AVX-512.
  static const Yv12RgbKernels* const kByLevel[kSimdLevelCount] = {
      &kYv12RgbPlain, ZC_VECTOR_KERNEL(&kYv12RgbSse2), nullptr, ZC_VECTOR_KERNEL(&kYv12RgbAvx2),
      ZC_AVX512_KERNEL(&kYv12RgbAvx512)};
  return LevelTable(kByLevel, level);
}

const Yv12RgbKernels& Yv12RgbActiveKernels() {
  // The static reference is set on the first call, so the level is chosen once per process, and
  // C++11 makes that initialisation thread-safe.
  static const Yv12RgbKernels& active = Yv12RgbKernelsFor(BestSimdLevel());
  return active;
}

}  // namespace zc

// Defines one exported C function per format; `member` names the table entry whose row kernel
// converts the picture.
#define ZC_YV12_TO_RGB(Name, member)                                                             \
  extern "C" ZC2_API void Name(uint8_t* dst, int dstStride, const uint8_t* pY, const uint8_t* pU, \
                               const uint8_t* pV, int yStride, int uvStride, int width,          \
                               int height, int flip) {                                           \
    zc::Yv12ToRgbPicture(zc::Yv12RgbActiveKernels().member, dst, dstStride, pY, pU, pV, yStride,   \
                       uvStride, width, height, flip);                                           \
  }

ZC_YV12_TO_RGB(YV12ToXRGB, xrgb)
ZC_YV12_TO_RGB(YV12ToRGBX, rgbx)
ZC_YV12_TO_RGB(YV12ToXBGR, xbgr)
ZC_YV12_TO_RGB(YV12ToRGB555, rgb555)
ZC_YV12_TO_RGB(YV12ToRGB565, rgb565)
ZC_YV12_TO_RGB(MMXYV12ToRGB32, rgb32)
ZC_YV12_TO_RGB(MMXYV12ToRGB24, rgb24)

#undef ZC_YV12_TO_RGB
