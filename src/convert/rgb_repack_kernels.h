// Kernels of the repacking of 16-bit and 24-bit RGB to RGB32.  One table per
// instruction-set level, chosen once by the public functions and reached
// directly by the tests and benchmarks.
//
// Declarations only: this header is included by the files compiled with
// -mavx2 and the 512-bit flags.
#ifndef ZC_CONVERT_RGB_REPACK_KERNELS_H
#define ZC_CONVERT_RGB_REPACK_KERNELS_H

#include <cstdint>

#include "frame/cpu.h"

namespace zc {

// count 16-bit words to count 4-byte pixels B, G, R, 0.
typedef void (*WordsToRgb32Fn)(const uint16_t* src, uint8_t* dst, intptr_t count);
// One row of width 3-byte pixels B, G, R to B, G, R, 255; reads exactly
// 3 * width bytes.
typedef void (*Rgb24ToRgb32RowFn)(const uint8_t* src, uint8_t* dst, int width);

struct RgbRepackKernels {
  SimdLevel level;
  WordsToRgb32Fn rgb555;
  WordsToRgb32Fn rgb565;
  Rgb24ToRgb32RowFn rgb24;
};

extern const RgbRepackKernels kRgbRepackPlain;
extern const RgbRepackKernels kRgbRepackSse2;
extern const RgbRepackKernels kRgbRepackAvx2;
extern const RgbRepackKernels kRgbRepackAvx512;

const RgbRepackKernels& RgbRepackKernelsFor(SimdLevel level);
const RgbRepackKernels& RgbRepackActiveKernels();

// The public functions' picture rules over given kernels: sizes <= 0 touch
// nothing; for 24-bit, flip != 0 reads the source rows bottom-up.
void WordsToRgb32Picture(WordsToRgb32Fn fn, const uint16_t* src, uint8_t* dst, int width,
                         int height);
void Rgb24ToRgb32Picture(Rgb24ToRgb32RowFn row, const uint8_t* src, uint8_t* dst, int width,
                         int height, int flip);

}  // namespace zc

#endif
