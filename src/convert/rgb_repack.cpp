// 16-bit and 24-bit RGB -> RGB32: the plain kernels, which define the
// results, the picture loops shared by every level, and the public functions.
#include <cstddef>
#include <cstdint>

#include "ZetConv2.h"
#include "convert/rgb_repack_kernels.h"
#include "frame/byte_order.h"
#include "frame/cpu.h"

namespace zc {
namespace {

// Fields widened by a plain shift (low bits 0); bit 15 of 5-5-5 is ignored.
template <bool k565>
void PlainWords(const uint16_t* src, uint8_t* dst, intptr_t count) {
  for (intptr_t i = 0; i < count; ++i) {
    // Going through the loader fixes the byte order, so the field shifts below hold on a
    // big-endian host too.
    const unsigned p = LoadLE16(src + i);  // little-endian in memory
    uint8_t* d = dst + 4 * i;
    d[0] = static_cast<uint8_t>((p & 31) << 3);
    // Green's bits 5-10 (5-6-5) or 5-9 (5-5-5) move down to the top of a byte: 0x07E0 >> 3 gives
    // 252, 0x03E0 >> 2 gives 248. The mask drops the neighbouring fields' bits.
    d[1] = static_cast<uint8_t>(k565 ? (p >> 3) & 252 : (p >> 2) & 248);
    d[2] = static_cast<uint8_t>(k565 ? (p >> 8) & 248 : (p >> 7) & 248);
    d[3] = 0;
  }
}

void PlainRgb24(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    uint8_t* d = dst + 4 * static_cast<ptrdiff_t>(x);
    const uint8_t* s = src + 3 * static_cast<ptrdiff_t>(x);
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  }
}

}  // namespace

void WordsToRgb32Picture(WordsToRgb32Fn fn, const uint16_t* src, uint8_t* dst, int width,
                         int height) {
  if (width <= 0 || height <= 0) return;
  // Neither side has row padding, so the picture is one run of words and a vector kernel's tail
  // runs once, not once a row. The product is formed in intptr_t because it could overflow an int.
  fn(src, dst, static_cast<intptr_t>(width) * height);
}

void Rgb24ToRgb32Picture(Rgb24ToRgb32RowFn row, const uint8_t* src, uint8_t* dst, int width,
                         int height, int flip) {
  if (width <= 0 || height <= 0) return;
  const ptrdiff_t srcRow = 3 * static_cast<ptrdiff_t>(width);
  const ptrdiff_t dstRow = 4 * static_cast<ptrdiff_t>(width);
  for (int r = 0; r < height; ++r) {
    // Only the source row is mirrored: with height 4, output row 0 reads row 3. In a flipped band
    // src already points at the band's lowest source row, so mirroring within the band gives the
    // rows of the whole picture.
    const int sr = flip ? height - 1 - r : r;
    row(src + sr * srcRow, dst + r * dstRow, width);
  }
}

const RgbRepackKernels kRgbRepackPlain = {SimdLevel::kPlain, &PlainWords<false>, &PlainWords<true>,
                                          &PlainRgb24};

const RgbRepackKernels& RgbRepackKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2, AVX-512.
  static const RgbRepackKernels* const kByLevel[kSimdLevelCount] = {
      &kRgbRepackPlain, ZC_VECTOR_KERNEL(&kRgbRepackSse2), nullptr, ZC_VECTOR_KERNEL(&kRgbRepackAvx2),
      ZC_AVX512_KERNEL(&kRgbRepackAvx512)};
  // There is no SSSE3 table, so its null entry leaves the choice for that level to LevelTable.
  return LevelTable(kByLevel, level);
}

const RgbRepackKernels& RgbRepackActiveKernels() {
  // The level is chosen on the first call and kept. Initialization of a local static is
  // thread-safe, which matters as bands may call in here at the same time.
  static const RgbRepackKernels& active = RgbRepackKernelsFor(BestSimdLevel());
  return active;
}

}  // namespace zc

extern "C" ZC2_API void RGB555ToRGB32(const uint16_t* src, uint8_t* dst, int width, int height) {
  zc::WordsToRgb32Picture(zc::RgbRepackActiveKernels().rgb555, src, dst, width, height);
}

extern "C" ZC2_API void RGB565ToRGB32(const uint16_t* src, uint8_t* dst, int width, int height) {
  zc::WordsToRgb32Picture(zc::RgbRepackActiveKernels().rgb565, src, dst, width, height);
}

extern "C" ZC2_API void RGB24ToRGB32(const uint8_t* src, uint8_t* dst, int width, int height,
                                     int flip) {
  zc::Rgb24ToRgb32Picture(zc::RgbRepackActiveKernels().rgb24, src, dst, width, height, flip);
}
