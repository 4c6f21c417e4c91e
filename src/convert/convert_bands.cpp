// The conversions on a thread team.  Every conversion works row pair by row
// pair (the repacking ones row by row), so a band of picture rows is the same
// function called on the band: planes advanced to its first row, the packed
// side to its first row counted from the top or, flipped, from the bottom.
// Bands start on even rows, so each 4:2:0 chroma row belongs to one band.
#include <cstddef>
#include <cstdint>

#include "ZetConv2Parallel.h"
#include "frame/bands.h"

namespace {

bool KnownToYV12(ZC2ToYV12Func fn) {
  static const ZC2ToYV12Func known[] = {&XRGBToYV12,     &RGBXToYV12,     &XBGRToYV12,
                                        &RGB555ToYV12,   &RGB565ToYV12,   &MMXRGB32ToYV12,
                                        &MMXRGB24ToYV12, &MMXUYVYToYV12,  &MMXYUY2ToYV12};
  for (ZC2ToYV12Func k : known)
    if (k == fn) return true;
  return false;
}

bool KnownFromYV12(ZC2FromYV12Func fn) {
  static const ZC2FromYV12Func known[] = {&MMXYV12ToUYVY, &MMXYV12ToYUY2,  &YV12ToXRGB,
                                          &YV12ToRGBX,    &YV12ToXBGR,     &YV12ToRGB555,
                                          &YV12ToRGB565,  &MMXYV12ToRGB32, &MMXYV12ToRGB24};
  for (ZC2FromYV12Func k : known)
    if (k == fn) return true;
  return false;
}

// Offset of the packed rows of picture rows r0 .. r1 - 1 of h.
ptrdiff_t PackedOffset(int r0, int r1, int h, int stride, int flip) {
  return static_cast<ptrdiff_t>(flip ? h - r1 : r0) * stride;
}

// Bytes a row of the packed side and the planes touch, for band sizing.
int64_t RowWork(int width, int bytesPerPixel) {
  return static_cast<int64_t>(width) * (bytesPerPixel + 2);
}

}  // namespace

void CThreadTeam::ToYV12(ZC2ToYV12Func fn, const uint8_t* src, int srcStride, uint8_t* pY,
                         uint8_t* pU, uint8_t* pV, int yStride, int uvStride, int width, int height,
                         int flip) {
  if (!fn) return;
  const int bands = width > 0 && height > 0 && KnownToYV12(fn)
                        ? zc::BandCount(*this, height, 2, RowWork(width, 4))
                        : 1;
  if (bands <= 1) return fn(src, srcStride, pY, pU, pV, yStride, uvStride, width, height, flip);
  zc::ForEachRowBand(*this, height, 2, bands, [&](int r0, int r1) {
    const ptrdiff_t c = static_cast<ptrdiff_t>(r0 / 2) * uvStride;
    fn(src + PackedOffset(r0, r1, height, srcStride, flip), srcStride,
       pY + static_cast<ptrdiff_t>(r0) * yStride, pU + c, pV + c, yStride, uvStride, width, r1 - r0,
       flip);
  });
}

void CThreadTeam::FromYV12(ZC2FromYV12Func fn, uint8_t* dst, int dstStride, const uint8_t* pY,
                           const uint8_t* pU, const uint8_t* pV, int yStride, int uvStride,
                           int width, int height, int flip) {
  if (!fn) return;
  const int bands = width > 0 && height > 0 && KnownFromYV12(fn)
                        ? zc::BandCount(*this, height, 2, RowWork(width, 4))
                        : 1;
  if (bands <= 1) return fn(dst, dstStride, pY, pU, pV, yStride, uvStride, width, height, flip);
  zc::ForEachRowBand(*this, height, 2, bands, [&](int r0, int r1) {
    const ptrdiff_t c = static_cast<ptrdiff_t>(r0 / 2) * uvStride;
    fn(dst + PackedOffset(r0, r1, height, dstStride, flip), dstStride,
       pY + static_cast<ptrdiff_t>(r0) * yStride, pU + c, pV + c, yStride, uvStride, width, r1 - r0,
       flip);
  });
}

void CThreadTeam::Repack16(ZC2Repack16Func fn, const uint16_t* src, uint8_t* dst, int width,
                           int height) {
  if (!fn) return;
  const bool known = fn == &RGB555ToRGB32 || fn == &RGB565ToRGB32;
  const int bands = known && width > 0 && height > 0 ? zc::BandCount(*this, height, 1, RowWork(width, 6)) : 1;
  if (bands <= 1) return fn(src, dst, width, height);
  zc::ForEachRowBand(*this, height, 1, bands, [&](int r0, int r1) {
    const ptrdiff_t px = static_cast<ptrdiff_t>(r0) * width;
    fn(src + px, dst + 4 * px, width, r1 - r0);
  });
}

void CThreadTeam::RGB24ToRGB32(const uint8_t* src, uint8_t* dst, int width, int height, int flip) {
  const int bands = width > 0 && height > 0 ? zc::BandCount(*this, height, 1, RowWork(width, 7)) : 1;
  if (bands <= 1) return ::RGB24ToRGB32(src, dst, width, height, flip);
  zc::ForEachRowBand(*this, height, 1, bands, [&](int r0, int r1) {
    ::RGB24ToRGB32(src + PackedOffset(r0, r1, height, 3 * width, flip),
                   dst + static_cast<ptrdiff_t>(r0) * 4 * width, width, r1 - r0, flip);
  });
}
