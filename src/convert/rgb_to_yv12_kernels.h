// Row kernels of the packed -> planar 4:2:0 conversions (RGB and packed
// 4:2:2 sources).  One table per instruction-set level; the public functions
// choose one table once, the tests and benchmarks reach every level through
// the same tables.
//
// Declarations and constants only: this header is included by the files
// compiled with -mavx2 and
// with the 512-bit flags.
#ifndef ZC_CONVERT_RGB_TO_YV12_KERNELS_H
#define ZC_CONVERT_RGB_TO_YV12_KERNELS_H

#include <cstdint>

#include "frame/cpu.h"

namespace zc {

// One row pair: s0 and s1 are the packed rows of picture rows 2i and 2i + 1
// (the same row for the last row of an odd height), y0 and y1 their luma
// rows (the same row then too), u and v the chroma rows.  width pixels of
// Y per row and (width + 1) / 2 chroma samples are written; in a last odd
// column the missing pixel is a copy of column width - 1.
typedef void (*PackedYv12RowFn)(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1,
                                uint8_t* u, uint8_t* v, int width);

struct RgbYv12Kernels {
  SimdLevel level;
  PackedYv12RowFn xrgb;    // X, R, G, B
  PackedYv12RowFn rgbx;    // R, G, B, X
  PackedYv12RowFn xbgr;    // X, B, G, R
  PackedYv12RowFn rgb555;  // 5-5-5 word
  PackedYv12RowFn rgb565;  // 5-6-5 word
  PackedYv12RowFn rgb32;   // B, G, R, X
  PackedYv12RowFn rgb24;   // B, G, R
};

extern const RgbYv12Kernels kRgbYv12Plain;
extern const RgbYv12Kernels kRgbYv12Sse2;
extern const RgbYv12Kernels kRgbYv12Avx2;
#ifdef ZC_HAVE_AVX512
extern const RgbYv12Kernels kRgbYv12Avx512;
#endif
#ifdef ZC_HAVE_NEON
// arm64: the 128-bit table there, kRgbYv12Sse2 with its own 24-bit row.
void Rgb24Yv12Row_NEON(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                       int width);
const RgbYv12Kernels& RgbYv12KernelsNeon();
#endif

// The table for a level (pure; falls back to the next lower level).
const RgbYv12Kernels& RgbYv12KernelsFor(SimdLevel level);
// The table chosen once for this processor.
const RgbYv12Kernels& RgbYv12ActiveKernels();

// A whole picture through one row-pair kernel, with the public functions'
// rules: sizes <= 0 touch nothing; flip != 0 reads the packed rows
// bottom-up; an odd last row is paired with itself.
void PackedToYv12Picture(PackedYv12RowFn row, const uint8_t* src, int srcStride, uint8_t* pY,
                         uint8_t* pU, uint8_t* pV, int yStride, int uvStride, int width,
                         int height, int flip);

// Y = ((66 R + 129 G + 25 B) >> 8) + 16 per pixel; over the four pixels of a
// block, U = ((-38 SR - 74 SG + 112 SB) >> 10) + 128 and
// V = ((112 SR - 94 SG - 18 SB) >> 10) + 128 (arithmetic shifts).
constexpr int kYR = 66, kYG = 129, kYB = 25;
constexpr int kUR = -38, kUG = -74, kUB = 112;
constexpr int kVR = 112, kVG = -94, kVB = -18;

// Source layouts.  kBytes per pixel; for byte formats the positions of the
// three channels within a pixel (the fourth byte is never read).
enum class SrcKind : int { kBytes4, kBytes3, k555, k565 };
struct SrcXRGB { static constexpr SrcKind kKind = SrcKind::kBytes4; static constexpr int kBytes = 4, kR = 1, kG = 2, kB = 3; };
struct SrcRGBX { static constexpr SrcKind kKind = SrcKind::kBytes4; static constexpr int kBytes = 4, kR = 0, kG = 1, kB = 2; };
struct SrcXBGR { static constexpr SrcKind kKind = SrcKind::kBytes4; static constexpr int kBytes = 4, kR = 3, kG = 2, kB = 1; };
struct SrcRGB32 { static constexpr SrcKind kKind = SrcKind::kBytes4; static constexpr int kBytes = 4, kR = 2, kG = 1, kB = 0; };
struct SrcRGB24 { static constexpr SrcKind kKind = SrcKind::kBytes3; static constexpr int kBytes = 3, kR = 2, kG = 1, kB = 0; };
struct Src555 { static constexpr SrcKind kKind = SrcKind::k555; static constexpr int kBytes = 2, kR = 0, kG = 0, kB = 0; };
struct Src565 { static constexpr SrcKind kKind = SrcKind::k565; static constexpr int kBytes = 2, kR = 0, kG = 0, kB = 0; };

}  // namespace zc

#endif
