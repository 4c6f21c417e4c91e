/*
 * Runs CNewScale once and pads its output to the full w x h grid.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/pictures.h"

namespace zctest {

std::vector<uint8_t> RescaledOnFrameGrid(const std::vector<uint8_t>& src, int sw, int sh, int w, int h) {
  std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 4, 0);
  const int ow = w & ~3, oh = h & ~3;
  if (ow == 0 || oh == 0) return pic;
  CNewScale s;
  EXPECT_TRUE(s.Init(sw, sh, w, h, 4));
  std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * 4);
  EXPECT_TRUE(s.Scale(src.data(), sw * 4, out.data()));
  // With w = 10 a scaled row holds 8 pixels, so columns 8 and 9 both repeat column 7; rows work
  // the same way.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      std::memcpy(&pic[(static_cast<size_t>(r) * w + c) * 4],
                  &out[(static_cast<size_t>(r < oh ? r : oh - 1) * ow + (c < ow ? c : ow - 1)) * 4], 4);
  return pic;
}

}  // namespace zctest
