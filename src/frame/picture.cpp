/*
 * Sizes 32-bit pictures, copies bitmap bits within a given capacity, and spreads a scaled picture
 * to the frame's row spacing in place, filling the rest from its edges.
 */
#include "frame/picture.h"

#include <climits>
#include <cstring>

#include "frame/memory.h"

namespace zc {

bool PictureBytes(int width, int height, int count, size_t* out) {
  if (width <= 0 || height <= 0 || width > INT32_MAX / 4 || count < 1) return false;
  size_t all;
  // Multiplying by count before dividing it out again proves that the whole set fits in size_t,
  // though *out is one picture's size.
  if (!CheckedMul(width, height, 4 * static_cast<int64_t>(count), &all)) return false;
  *out = all / static_cast<size_t>(count);
  return true;
}

bool CopyBitmapBits(const tagBITMAP* bm, size_t capacity, uint8_t* dst, size_t* bytes) {
  if (!bm || !bm->bmBits) return false;
  int64_t wh, bits;
  if (__builtin_mul_overflow(static_cast<int64_t>(bm->bmWidth), static_cast<int64_t>(bm->bmHeight), &wh)) return false;
  if (__builtin_mul_overflow(wh, static_cast<int64_t>(bm->bmBitsPixel), &bits)) return false;
  if (bits / 8 < 0 || static_cast<uint64_t>(bits / 8) > capacity) return false;
  *bytes = static_cast<size_t>(bits / 8);
  std::memcpy(dst, bm->bmBits, *bytes);
  return true;
}

// Bottom row first, so nothing is overwritten before it moves.
void LayOutScaled(uint8_t* pic, int width, int height, int ow, int oh) {
  const size_t row = static_cast<size_t>(width) * 4;
  const size_t srow = static_cast<size_t>(ow) * 4;
  if (ow != width) {
    for (int r = oh - 1; r >= 0; --r) {
      uint8_t* d = pic + static_cast<size_t>(r) * row;
      // Source and destination can overlap in the low rows, hence memmove.
      std::memmove(d, pic + static_cast<size_t>(r) * srow, srow);
      // With ow 4 and width 6, pixels 4 and 5 copy pixel 3.
      for (int c = ow; c < width; ++c) std::memcpy(d + static_cast<size_t>(c) * 4, d + srow - 4, 4);
    }
  }
  // oh must be at least 1, or row oh - 1 would lie before the picture.
  for (int r = oh; r < height; ++r) {
    std::memcpy(pic + static_cast<size_t>(r) * row, pic + static_cast<size_t>(oh - 1) * row, row);
  }
}

}  // namespace zc
