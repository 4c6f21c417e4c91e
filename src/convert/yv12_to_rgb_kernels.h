// Row-pair kernels of the planar 4:2:0 -> packed RGB conversions.  One table per
// instruction-set level; the public functions choose one table once, the
// tests and benchmarks reach every level through the same tables.
//
// Declarations and constants only: this header is included by the files
// compiled with -mavx2.
#ifndef ZC_CONVERT_YV12_TO_RGB_KERNELS_H
#define ZC_CONVERT_YV12_TO_RGB_KERNELS_H

#include <cstdint>

#include "frame/cpu.h"

namespace zc {

// Two picture rows that share one chroma row: y0 and y1 hold width luma
// samples each, u and v hold (width + 1) / 2 chroma samples (column c uses
// u[c / 2], v[c / 2]); exactly width pixels are written to d0 and to d1.
// A last single row passes y1 = y0 and d1 = d0.
typedef void (*Yv12RgbRowFn)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                             uint8_t* d0, uint8_t* d1, int width);

struct Yv12RgbKernels {
  SimdLevel level;
  Yv12RgbRowFn xrgb;    // 255, R, G, B
  Yv12RgbRowFn rgbx;    // R, G, B, 255
  Yv12RgbRowFn xbgr;    // 255, B, G, R
  Yv12RgbRowFn rgb555;  // dithered 5-5-5 word
  Yv12RgbRowFn rgb565;  // dithered 5-6-5 word
  Yv12RgbRowFn rgb32;   // B, G, R, 0 (6-bit coefficients)
  Yv12RgbRowFn rgb24;   // B, G, R    (6-bit coefficients)
};

extern const Yv12RgbKernels kYv12RgbPlain;
extern const Yv12RgbKernels kYv12RgbSse2;
extern const Yv12RgbKernels kYv12RgbAvx2;
extern const Yv12RgbKernels kYv12RgbAvx512;

// The table for a level, whether or not this processor has it (pure; the
// tests and benchmarks check the level before calling a vector kernel).
const Yv12RgbKernels& Yv12RgbKernelsFor(SimdLevel level);
// The table chosen once for this processor.
const Yv12RgbKernels& Yv12RgbActiveKernels();

// A whole picture through one row kernel, with the public functions' rules
// (sizes <= 0 touch nothing; flip != 0 writes the packed rows bottom-up).
void Yv12ToRgbPicture(Yv12RgbRowFn row, uint8_t* dst, int dstStride, const uint8_t* pY,
                      const uint8_t* pU, const uint8_t* pV, int yStride, int uvStride, int width,
                      int height, int flip);

// 13-bit coefficients of the table group (8192 = 1.0).
constexpr int kYv12Y = 9535;    // (y - 16)
constexpr int kYv12UB = 16531;  // (u - 128), blue
constexpr int kYv12UG = 3203;   // (u - 128), green, subtracted
constexpr int kYv12VG = 6660;   // (v - 128), green, subtracted
constexpr int kYv12VR = 13074;  // (v - 128), red

// 6-bit coefficients of the 16-bit lane group.
constexpr int kMmxY = 74;
constexpr int kMmxVR = 102;
constexpr int kMmxUG = 25;
constexpr int kMmxVG = 52;
constexpr int kMmxUB = 129;

// The same coefficients as data defined in the plain file: the vector
// kernels load them at run time, so the compiler keeps the lane multiplies
// instead of expanding them into shift-and-add chains.
struct Yv12Coefs {
  int16_t y, ub, ug, vg, vr;
  int16_t mmxY, mmxVR, mmxUG, mmxVG, mmxUB;
};
extern const Yv12Coefs kYv12Coefs;

// Byte positions of the channels within a 4-byte output pixel.
struct OrderXRGB { static constexpr int kR = 1, kG = 2, kB = 3, kX = 0, kXValue = 255; };
struct OrderRGBX { static constexpr int kR = 0, kG = 1, kB = 2, kX = 3, kXValue = 255; };
struct OrderXBGR { static constexpr int kR = 3, kG = 2, kB = 1, kX = 0, kXValue = 255; };
struct OrderRGB32 { static constexpr int kR = 2, kG = 1, kB = 0, kX = 3, kXValue = 0; };

}  // namespace zc

#endif
