// Row kernels of the packed 4:2:2 <-> planar 4:2:0 conversions.  One table
// per instruction-set level, chosen once by the public functions and reached
// directly by the tests and benchmarks.
//
// Declarations and constants only: this header is included by the files
// compiled with -mavx2.
#ifndef ZC_CONVERT_YUV422_KERNELS_H
#define ZC_CONVERT_YUV422_KERNELS_H

#include <cstdint>

#include "convert/rgb_to_yv12_kernels.h"
#include "frame/cpu.h"

namespace zc {

// One packed row from planar rows: y holds width samples, u and v
// (width + 1) / 2; exactly (width + 1) / 2 pixel pairs are written, the last
// pair of an odd width with its right Y a copy of the left one.
typedef void (*Yv12PackedRowFn)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                                int width);

struct Yuv422Kernels {
  SimdLevel level;
  PackedYv12RowFn uyvyToYv12;  // row pair, chroma (a + b + 1) >> 1
  PackedYv12RowFn yuy2ToYv12;
  Yv12PackedRowFn yv12ToUyvy;
  Yv12PackedRowFn yv12ToYuy2;
};

extern const Yuv422Kernels kYuv422Plain;
extern const Yuv422Kernels kYuv422Sse2;
extern const Yuv422Kernels kYuv422Avx2;

const Yuv422Kernels& Yuv422KernelsFor(SimdLevel level);
const Yuv422Kernels& Yuv422ActiveKernels();

// A whole planar picture to packed rows through one row kernel: sizes <= 0
// touch nothing; flip != 0 writes the packed rows bottom-up.
void Yv12ToPackedPicture(Yv12PackedRowFn row, uint8_t* dst, int dstStride, const uint8_t* pY,
                         const uint8_t* pU, const uint8_t* pV, int yStride, int uvStride, int width,
                         int height, int flip);

// Byte offsets within a pixel pair: left Y at kY0, right Y at kY0 + 2.
struct PairYUY2 { static constexpr int kY0 = 0, kU = 1, kV = 3; };
struct PairUYVY { static constexpr int kY0 = 1, kU = 0, kV = 2; };

}  // namespace zc

#endif
