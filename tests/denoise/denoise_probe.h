// Test access to CVideoFilter's protected members, and picture helpers.
#ifndef ZC_TESTS_DENOISE_PROBE_H
#define ZC_TESTS_DENOISE_PROBE_H

#include <cstdint>
#include <random>
#include <vector>

#include "ZetConv2.h"

namespace zctest {

// Opens the protected kernels, motion fields and picture buffers of CVideoFilter to the denoise
// tests, and builds repeatable input pictures for them. The using-declarations republish inherited
// members without adding state, so a test can swap a kernel pointer or look into a buffer between
// calls on an otherwise ordinary filter. The picture helpers share one layout: a full-size luma
// plane followed by two quarter-size chroma planes.
class FilterProbe : public CVideoFilter {
 public:
  using CVideoFilter::CVideoFilter;
  using CVideoFilter::BlockMotionEst;
  using CVideoFilter::CalcBlockSad;
  using CVideoFilter::FrameMotionEst;
  using CVideoFilter::FrameMotionEst2;
  using CVideoFilter::InitFilter;
  using CVideoFilter::InitPicInfo;
  using CVideoFilter::MMXCalcBlockSad8x8;
  using CVideoFilter::MMXTFOneBlock2;
  using CVideoFilter::MMXTFOneBlock3;
  using CVideoFilter::MMXTFOneChrBlock2;
  using CVideoFilter::MMXTFOneChrBlock3;
  using CVideoFilter::SpaceFilter;
  using CVideoFilter::TempalFilter;
  using CVideoFilter::TFOneBlock2;
  using CVideoFilter::TFOneBlock3;
  using CVideoFilter::TFOneChrBlock2;
  using CVideoFilter::TFOneChrBlock3;
  using CVideoFilter::m_bAccel;
  using CVideoFilter::m_bInited;
  using CVideoFilter::m_eColorType;
  using CVideoFilter::m_nComplexity;
  using CVideoFilter::m_nFrameCount;
  using CVideoFilter::m_nFrameSize;
  using CVideoFilter::m_nHeight;
  using CVideoFilter::m_nWidth;
  using CVideoFilter::m_pBuf0;
  using CVideoFilter::m_pBuf1;
  using CVideoFilter::m_pBuf2;
  using CVideoFilter::m_pfnCalcSad;
  using CVideoFilter::m_pfnTFOneBlock2;
  using CVideoFilter::m_pfnTFOneBlock3;
  using CVideoFilter::m_pfnTFOneChrBlock2;
  using CVideoFilter::m_pfnTFOneChrBlock3;
  using CVideoFilter::m_pMvBack;
  using CVideoFilter::m_pMvFwd;
  using CVideoFilter::m_pPicCur;
  using CVideoFilter::m_pPicNext;
  using CVideoFilter::m_pPicPrev;
  using CVideoFilter::PfnCalcSad;
};

// The product is formed in size_t and the halving rounds down: 3 x 3 gives 27 / 2 = 13 bytes.
inline size_t FrameBytes(int w, int h) { return static_cast<size_t>(w) * h * 3 / 2; }

// Frame k of a textured scene moving by (2, 1) pixels per frame, with noise
// of +-amp on every sample; deterministic per (seed, k).
inline std::vector<uint8_t> MovingFrame(int w, int h, int k, uint32_t seed, int amp = 4) {
  std::vector<uint8_t> f(FrameBytes(w, h));
  std::mt19937 rng(seed * 7919u + static_cast<uint32_t>(k));
  auto tex = [](int x, int y) { return ((x * x + 3 * y * y + x * y) >> 4) & 255; };
  auto noisy = [&](int v) {
    // The remainder runs from 0 to 2 * amp, so an amp of 4 gives offsets from -4 to 4; the clamp
    // below keeps dark and bright samples from wrapping.
    v += static_cast<int>(rng() % static_cast<uint32_t>(2 * amp + 1)) - amp;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[static_cast<size_t>(y) * w + x] = noisy(tex(x + 2 * k, y + k));
  const size_t luma = static_cast<size_t>(w) * h;
  for (int p = 0; p < 2; ++p) {
    uint8_t* c = f.data() + luma + p * (luma / 4);
    // Two texture steps per chroma sample make the chroma move at half the luma speed. Before
    // noise the first plane spans 64 to 127 and the second 128 to 191.
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) c[y * (w / 2) + x] = noisy(64 + p * 64 + (tex(2 * x + 2 * k, 2 * y + k) >> 2));
  }
  return f;
}

}  // namespace zctest

#endif
