/*
 * Table-driven conversion between packed pixel formats, the tool's 32-bit pictures and planar
 * 4:2:0 frames. A caller looks a format up by name, sizes its buffer with PackedStride, and passes
 * the entry on to the converters. Planar conversions go through the function pointers in the
 * entry, while PackRgb and UnpackRgb choose the byte order by comparing the entry's name. The two
 * functions at the end convert between pictures and planar frames without a table entry.
 */
#include "formats.h"

#include <cstring>

#include "ZetConv2.h"

namespace zct {

namespace {

// The names double as keys in PackRgb and UnpackRgb: a new RGB entry needs a branch in both, or
// its pixels are left unwritten.
const PackedFormat kFormats[] = {
    {"rgb32", 4, false, MMXRGB32ToYV12, MMXYV12ToRGB32},
    {"rgb24", 3, false, MMXRGB24ToYV12, MMXYV12ToRGB24},
    {"xrgb", 4, false, XRGBToYV12, YV12ToXRGB},
    {"rgbx", 4, false, RGBXToYV12, YV12ToRGBX},
    {"xbgr", 4, false, XBGRToYV12, YV12ToXBGR},
    {"rgb555", 2, false, RGB555ToYV12, YV12ToRGB555},
    {"rgb565", 2, false, RGB565ToYV12, YV12ToRGB565},
    {"yuy2", 2, true, MMXYUY2ToYV12, MMXYV12ToYUY2},
    {"uyvy", 2, true, MMXUYVYToYV12, MMXYV12ToUYVY},
};

}  // namespace

const PackedFormat* Formats(int* count) {
  *count = static_cast<int>(sizeof kFormats / sizeof kFormats[0]);
  return kFormats;
}

// The match is exact, including case. The result points into the static table and must not be
// freed; an unknown name gives null.
const PackedFormat* FindFormat(const std::string& name) {
  for (const PackedFormat& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}

std::string FormatNames() {
  std::string s;
  for (const PackedFormat& f : kFormats) {
    if (!s.empty()) s += ", ";
    s += f.name;
  }
  return s;
}

// In the 4:2:2 formats two pixels share four bytes, so an odd width is rounded up to a whole pair:
// width 5 needs 12 bytes, against 15 in rgb24. Rows get no further padding.
int PackedStride(const PackedFormat& f, int width) {
  if (f.isYuv422) return (width + 1) / 2 * 4;
  return width * f.bytesPerPixel;
}

// dst must hold dstStride bytes for each row. The 4:2:2 formats match no branch and leave dst
// untouched.
void PackRgb(const PackedFormat& f, const Image& src, uint8_t* dst, int dstStride) {
  const std::string n = f.name;
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
    for (int x = 0; x < src.width; ++x, s += 4) {
      const uint8_t b = s[0], g = s[1], r = s[2], a = s[3];
      if (n == "rgb32") {
        std::memcpy(d + x * 4, s, 4);
      } else if (n == "rgb24") {
        d[x * 3] = b, d[x * 3 + 1] = g, d[x * 3 + 2] = r;
      } else if (n == "xrgb") {
        d[x * 4] = a, d[x * 4 + 1] = r, d[x * 4 + 2] = g, d[x * 4 + 3] = b;
      } else if (n == "rgbx") {
        d[x * 4] = r, d[x * 4 + 1] = g, d[x * 4 + 2] = b, d[x * 4 + 3] = a;
      } else if (n == "xbgr") {
        d[x * 4] = a, d[x * 4 + 1] = b, d[x * 4 + 2] = g, d[x * 4 + 3] = r;
      } else if (n == "rgb555") {
        // Keeps the top five bits of each channel: red 200, green 100, blue 50 become 25, 12 and
        // 6, packed as 0x6586. memcpy is used because d need not be aligned for 16-bit access.
        const uint16_t w = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        std::memcpy(d + x * 2, &w, 2);
      } else if (n == "rgb565") {
        // Green keeps six bits here, so the same colour gives 25, 25 and 6, packed as 0xCB26.
        const uint16_t w = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        std::memcpy(d + x * 2, &w, 2);
      }
    }
  }
}

// The caller sizes dst beforehand, since its width and height say how much is read. Alpha is
// carried over where the format has four bytes; rgb24 gets 255.
void UnpackRgb(const PackedFormat& f, const uint8_t* src, int srcStride, Image* dst) {
  const std::string n = f.name;
  if (n == "rgb555" || n == "rgb565") {
    // Rows are contiguous for these strides, so the library repacks the picture in one call.
    std::vector<uint16_t> words(static_cast<size_t>(dst->width) * dst->height);
    // Closes the rows up, dropping any bytes srcStride has beyond width * 2, because the library
    // call takes no stride.
    for (int y = 0; y < dst->height; ++y)
      std::memcpy(&words[static_cast<size_t>(y) * dst->width], src + static_cast<size_t>(y) * srcStride,
                  static_cast<size_t>(dst->width) * 2);
    (n == "rgb555" ? RGB555ToRGB32 : RGB565ToRGB32)(words.data(), dst->bgra.data(), dst->width,
                                                     dst->height);
    return;
  }
  for (int y = 0; y < dst->height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
    uint8_t* d = dst->Row(y);
    for (int x = 0; x < dst->width; ++x, d += 4) {
      if (n == "rgb32") {
        std::memcpy(d, s + x * 4, 4);
      } else if (n == "rgb24") {
        d[0] = s[x * 3], d[1] = s[x * 3 + 1], d[2] = s[x * 3 + 2], d[3] = 255;
      } else if (n == "xrgb") {
        d[0] = s[x * 4 + 3], d[1] = s[x * 4 + 2], d[2] = s[x * 4 + 1], d[3] = s[x * 4];
      } else if (n == "rgbx") {
        d[0] = s[x * 4 + 2], d[1] = s[x * 4 + 1], d[2] = s[x * 4], d[3] = s[x * 4 + 3];
      } else if (n == "xbgr") {
        d[0] = s[x * 4 + 1], d[1] = s[x * 4 + 2], d[2] = s[x * 4 + 3], d[3] = s[x * 4];
      }
    }
  }
}

// out must already have the picture's size: the dimensions passed to the converter are taken from
// it.
void ToPlanar(const PackedFormat& f, const uint8_t* packed, int stride, Yuv420* out) {
  f.toPlanar(packed, stride, out->Y(), out->U(), out->V(), out->width, out->ChromaWidth(), out->width,
             out->height, 0);
}

void FromPlanar(const PackedFormat& f, const Yuv420& in, uint8_t* packed, int stride) {
  f.fromPlanar(packed, stride, in.Y(), in.U(), in.V(), in.width, in.ChromaWidth(), in.width, in.height, 0);
}

// Resizes out itself, unlike ToPlanar, so any frame may be passed in.
void ImageToYuv(const Image& img, Yuv420* out) {
  out->Resize(img.width, img.height);
  MMXRGB32ToYV12(img.bgra.data(), img.width * 4, out->Y(), out->U(), out->V(), img.width,
                 out->ChromaWidth(), img.width, img.height, 0);
}

void YuvToImage(const Yuv420& in, Image* img) {
  // A picture of the right size is written over: clips convert every frame
  // into the same one.
  if (img->width != in.width || img->height != in.height || img->bgra.size() != in.LumaSize() * 4)
    img->Resize(in.width, in.height);
  MMXYV12ToRGB32(img->bgra.data(), in.width * 4, in.Y(), in.U(), in.V(), in.width, in.ChromaWidth(),
                 in.width, in.height, 0);
}

}  // namespace zct
