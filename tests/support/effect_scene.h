// A frame of n 32-bit pixels with four mask planes of the same size, laid out
// as the effect filter hands them to a per-frame function, and a named
// per-frame function for tables of variants.
#ifndef ZC_TESTS_SUPPORT_EFFECT_SCENE_H
#define ZC_TESTS_SUPPORT_EFFECT_SCENE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZetConv2.h"

namespace zctest {

// Every pixel of v set to (b, g, r, a).
inline void FillPixels(std::vector<uint8_t>& v, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  for (size_t i = 0; i + 4 <= v.size(); i += 4) {
    v[i] = b;
    v[i + 1] = g;
    v[i + 2] = r;
    v[i + 3] = a;
  }
}

// Copies keep pointing mp at the original's planes; re-point them where the
// copy is to be run.
struct Scene {
  explicit Scene(int count) : n(count), frame(4 * count) {
    for (int k = 0; k < 4; ++k) {
      plane[k].assign(4 * count, 0);
      mp.planes[k] = plane[k].data();
    }
  }
  static void Fill(std::vector<uint8_t>& v, uint8_t b, uint8_t g, uint8_t r, uint8_t a) { FillPixels(v, b, g, r, a); }
  void FillFrame(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { Fill(frame, b, g, r, a); }
  void FillMask(int k, uint8_t b, uint8_t g, uint8_t r, uint8_t a) { Fill(plane[k], b, g, r, a); }
  const uint8_t* px(int i) const { return frame.data() + 4 * i; }

  int n;
  std::vector<uint8_t> frame;
  std::vector<uint8_t> plane[4];
  DFS::MaskPlanes mp;
};

struct EffectFn {
  std::string name;
  DFS::FrameFunc fn;
  bool vector;  // the fourth byte follows the vector rule
};

}  // namespace zctest

#endif
