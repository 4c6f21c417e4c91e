// The harness: a byte outside a placed buffer faults, and so does a vector
// kernel told one pixel more than its buffer holds, so the guard tests of
// every subsystem see such an overrun as a dead process.
#include <gtest/gtest.h>

#include <cstring>

#include "ZetConv2.h"
#include "convert/rgb_to_yv12_kernels.h"
#include "effects/curve_effects_kernels.h"
#include "guard/guard_page.h"
#include "overlay/overlay_kernels.h"

namespace {

using zctest::GuardPage;

TEST(GuardPageDeathTest, OneByteOutsideFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        GuardPage g(100, GuardPage::kAfter);
        volatile uint8_t* p = g.Place(37);
        p[36] = 1;
        p[37] = 1;
      },
      "");
  EXPECT_DEATH(
      {
        GuardPage g(100, GuardPage::kBefore);
        volatile uint8_t* p = g.Place(37);
        p[0] = 1;
        (void)p[-1];
      },
      "");
  GuardPage g(100);
  std::memset(g.Place(100), 0, 100);  // the whole capacity is usable
  GuardPage tiny(0);
  EXPECT_NE(tiny.Place(0), nullptr);
}

TEST(GuardPageDeathTest, VectorKernelOnePixelShortDies) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const zc::SimdLevel top = zctest::RunnableLevels().back();
  // Luma plane of a 33 x 2 picture one byte short.
  auto lumaShort = [top] {
    GuardPage src(33 * 2 * 4), y(66), u(17), v(17);
    zc::PackedToYv12Picture(zc::RgbYv12KernelsFor(top).rgb32, src.Place(33 * 2 * 4), 33 * 4,
                            y.Place(65), u.Place(17), v.Place(17), 33, 17, 33, 2, 0);
  };
  // Overlay blend of 37 opaque pixels into room for 36.
  auto blendShort = [top] {
    GuardPage dst(37 * 4), over(37 * 4);
    uint8_t* o = over.Place(37 * 4);
    std::memset(o, 255, 37 * 4);
    zc::OverlayKernelsFor(top).blendRow(dst.Place(36 * 4), o, 37);
  };
  EXPECT_DEATH(lumaShort(), "");
  EXPECT_DEATH(blendShort(), "");
#ifdef ZC_HAVE_SIMD
  // Type 1's kernel (vector forms only) on 37 pixels with room for 36.
  auto curveShort = [top] {
    GuardPage frame(37 * 4);
    zc::CurveKernelsFor(top).type1(frame.Place(36 * 4), 37);
  };
  EXPECT_DEATH(curveShort(), "");
#endif
}

}  // namespace
