// 32-bit pictures of a frame's size, as the effect filter keeps its masks and
// the overlay manager its overlays: sizes, copies of the caller's bitmaps, and
// rescaled copies laid out on the frame's grid.
#ifndef ZC_FRAME_PICTURE_H
#define ZC_FRAME_PICTURE_H

#include <cstddef>
#include <cstdint>

#include "ZetConv2.h"

namespace zc {

// Bytes of one width x height 32-bit picture; false for sizes that are not
// positive, rows that overflow a 32-bit stride, or when `count` (>= 1) such
// pictures would overflow a size.
bool PictureBytes(int width, int height, int count, size_t* out);

// Copies (bmWidth x bmHeight x bmBitsPixel) / 8 bytes, counted in signed
// arithmetic, of the bitmap's bits to dst, which holds capacity bytes; the
// count into *bytes.  False, copying nothing, for a null bitmap or null bits,
// and for a count that overflows, is negative or exceeds capacity.
bool CopyBitmapBits(const tagBITMAP* bm, size_t capacity, uint8_t* dst, size_t* bytes);

// The scaler leaves an ow x oh picture with rows ow pixels apart at the start
// of a width x height one.  Spreads it to rows width pixels apart and repeats
// the last column and row into the rest, so pixel (r, c) belongs to frame
// pixel (r, c).
void LayOutScaled(uint8_t* pic, int width, int height, int ow, int oh);

// Sets the scaler up afresh for srcWidth x srcHeight to width x height
// pictures of 4 bytes a pixel; nothing without a scaler.
inline void SetUpScaler(CNewScale* scale, int srcWidth, int srcHeight, int width, int height) {
  if (!scale) return;
  scale->UnInit();
  scale->Init(static_cast<uint32_t>(srcWidth), static_cast<uint32_t>(srcHeight), static_cast<uint32_t>(width),
              static_cast<uint32_t>(height), 4);
}

// Scales src (rows srcWidth pixels apart) with a scaler set up for a
// width x height output into pic, a zeroed width x height picture, and lays
// it out on the frame's grid.  The scaler writes whole blocks of 4 x 4, so a
// frame under 4 pixels wide or high leaves pic as it was.  False when nothing
// was scaled.  Inline: the frame objects are linked without the scaler.
inline bool ScaleOntoFrameGrid(CNewScale* scale, const uint8_t* src, int srcWidth, uint8_t* pic, int width,
                               int height) {
  const int ow = width & ~3;
  const int oh = height & ~3;
  if (!scale || ow <= 0 || oh <= 0 || !scale->Scale(src, static_cast<uint32_t>(srcWidth) * 4, pic)) return false;
  LayOutScaled(pic, width, height, ow, oh);
  return true;
}

}  // namespace zc

#endif
