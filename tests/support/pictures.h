// 32-bit pictures for the effect filter and overlay tests: random frames,
// lists of bitmaps that own their pixels, and the model of a mask or overlay
// rescaled onto a frame's grid.
#ifndef ZC_TESTS_SUPPORT_PICTURES_H
#define ZC_TESTS_SUPPORT_PICTURES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZetConv2.h"
#include "support/guarded.h"

namespace zctest {

inline std::vector<uint8_t> RandomPicture(int w, int h, uint32_t seed) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
  FillRandom(f.data(), f.size(), seed);
  return f;
}

// n bitmaps Bitmap(w, h, seed + i) and the list of their tagBITMAPs, as the
// objects take them.  Bitmap has a member tagBITMAP bm.
template <typename Bitmap>
struct BitmapList {
  std::vector<Bitmap> items;
  std::vector<tagBITMAP*> list;
  BitmapList(int n, int w, int h, uint32_t seed) {
    items.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) items.emplace_back(w, h, seed + static_cast<uint32_t>(i));
    for (Bitmap& b : items) list.push_back(&b.bm);
  }
};

// A fresh rescale of src (sw x sh) to w x h on the frame's grid: the scaler's
// (w & ~3) x (h & ~3) picture with its last column and row repeated; all zero
// when either is 0.  Defined with the scaler (support/rescale_model.cpp), so
// only binaries linked with it may call this.
std::vector<uint8_t> RescaledOnFrameGrid(const std::vector<uint8_t>& src, int sw, int sh, int w, int h);

}  // namespace zctest

#endif
