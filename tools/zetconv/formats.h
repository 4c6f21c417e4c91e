// The packed pixel formats the conversion functions handle, with the tool's
// own packing of RGB32 pictures into them (for PNG input and output).
#ifndef ZETCONV_TOOL_FORMATS_H
#define ZETCONV_TOOL_FORMATS_H

#include <cstdint>
#include <string>

#include "io.h"

namespace zct {

typedef void (*ToPlanarFn)(const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int);
typedef void (*FromPlanarFn)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int,
                             int, int, int);

struct PackedFormat {
  const char* name;
  int bytesPerPixel;      // 2 for the 4:2:2 formats (per pixel on average)
  bool isYuv422;          // no RGB packing: reached only through planar
  ToPlanarFn toPlanar;
  FromPlanarFn fromPlanar;
};

const PackedFormat* FindFormat(const std::string& name);
const PackedFormat* Formats(int* count);
std::string FormatNames();  // "rgb32, rgb24, ..." for help texts

// Row stride of a packed picture in this format (4:2:2: whole pixel pairs).
int PackedStride(const PackedFormat& f, int width);

// RGB32 picture <-> packed rows of an RGB format (not for the 4:2:2 ones).
void PackRgb(const PackedFormat& f, const Image& src, uint8_t* dst, int dstStride);
void UnpackRgb(const PackedFormat& f, const uint8_t* src, int srcStride, Image* dst);

// Planar <-> packed through the library, top-down.
void ToPlanar(const PackedFormat& f, const uint8_t* packed, int stride, Yuv420* out);
void FromPlanar(const PackedFormat& f, const Yuv420& in, uint8_t* packed, int stride);

// Convenience: RGB32 picture <-> planar through the library's RGB32 functions.
void ImageToYuv(const Image& img, Yuv420* out);
void YuvToImage(const Yuv420& in, Image* img);

}  // namespace zct

#endif
