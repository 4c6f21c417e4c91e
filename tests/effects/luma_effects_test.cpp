/*
 * Checks the type 5 and type 9 effects, plus the desaturation and curve used by type 5, on frames
 * small enough to work out by hand. The effect tests take a Scene holding a frame and its mask
 * planes, set the planes that matter, run a variant in place and compare bytes. Plain and vector
 * variants differ in the fourth byte, so its expected value follows the vector flag. With SIMD
 * built in, a last test calls the type 9 kernels directly on all 65536 pairs of frame and mask
 * byte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effects/blend_effects_kernels.h"
#include "effects/blocks.h"
#include "effects/luma_effects.h"
#include "frame/cpu.h"
#include "support/effect_scene.h"
#include "effect_variants.h"
#include "support/guarded.h"

namespace {

using zctest::Scene;
using Fn = zctest::EffectFn;
using zc::Screen;

const std::vector<Fn> kType5 = zctest::EffectFns(5);
const std::vector<Fn> kType9 = zctest::EffectFns(9);

constexpr int kN = 7;  // one vector step and a tail of 3

TEST(Desaturate, PullsTowardTheLuma) {
  uint8_t p[4] = {0, 0, 254, 77};
  zc::Desaturate(p, 59);  // Y = (76 * 254) >> 8 = 75
  // The values fit weights of 59 and 69 out of 128 for luma and channel: (75 * 59) >> 7 = 34, and
  // (254 * 69 + 75 * 59) >> 7 = 171 for red.
  EXPECT_EQ(p[0], 34);
  EXPECT_EQ(p[1], 34);
  EXPECT_EQ(p[2], 171);
  EXPECT_EQ(p[3], 77);
  uint8_t q[4] = {10, 200, 90, 0};
  // Strength 0 must return the colour bytes unchanged.
  zc::Desaturate(q, 0);
  EXPECT_EQ(q[0], 10);
  EXPECT_EQ(q[1], 200);
  EXPECT_EQ(q[2], 90);
}

TEST(Curve5, IsTheListedTable) {
  EXPECT_EQ(zc::luma::Curve5[0], 0);
  EXPECT_EQ(zc::luma::Curve5[34], 43);
  EXPECT_EQ(zc::luma::Curve5[152], 206);
  EXPECT_EQ(zc::luma::Curve5[171], 223);
  EXPECT_EQ(zc::luma::Curve5[255], 255);
  for (int i = 1; i < 256; ++i) EXPECT_LE(zc::luma::Curve5[i - 1], zc::luma::Curve5[i]) << i;
}

// (0, 0, 255) under a white mask 0 -> (0, 0, 254) -> (34, 34, 171) ->
// Curve5 (43, 43, 223), + 2 from the black masks 1 and 2.
TEST(Type5, RedPixelUnderWhiteMaskZero) {
  for (const Fn& f : kType5) {
    Scene s(kN);
    Scene::Fill(s.frame, 0, 0, 255, 40);
    Scene::Fill(s.plane[0], 255, 255, 255, 255);
    f.fn(s.frame.data(), kN, 1, &s.mp);
    for (int i = 0; i < kN; ++i) {
      EXPECT_EQ(s.px(i)[0], 45) << f.name;
      EXPECT_EQ(s.px(i)[1], 45) << f.name;
      EXPECT_EQ(s.px(i)[2], 225) << f.name;
      EXPECT_EQ(s.px(i)[3], f.vector ? 255 : 40) << f.name;
    }
  }
}

TEST(Type5, WhiteMaskOneOrTwoGivesWhite) {
  for (const Fn& f : kType5) {
    for (int k = 1; k <= 2; ++k) {
      Scene s(kN);
      zctest::FillRandom(s.frame.data(), s.frame.size(), 21);
      zctest::FillRandom(s.plane[0].data(), s.plane[0].size(), 22);
      // 3 - k is the other one of masks 1 and 2, so white has to win against random content on
      // either side.
      zctest::FillRandom(s.plane[3 - k].data(), s.plane[3 - k].size(), 23);
      Scene::Fill(s.plane[k], 255, 255, 255, 255);
      // The variant overwrites the frame, so the fourth bytes to compare with are saved first.
      const std::vector<uint8_t> before = s.frame;
      f.fn(s.frame.data(), kN, 1, &s.mp);
      for (int i = 0; i < kN; ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(s.px(i)[c], 255) << f.name << " mask " << k;
        EXPECT_EQ(s.px(i)[3], f.vector ? 255 : before[4 * i + 3]) << f.name;
      }
    }
  }
}

// Mask 0 black burns every channel to 0; the curves give (59, 38, 38), whose
// luma is 40, so every byte becomes Screen(m1, 40) (the fourth one in the
// vector forms as well).
TEST(Type9, BlackMaskZeroScreensMaskOneWithForty) {
  // (29 * 59 + 150 * 38 + 76 * 38) >> 8 = 10299 >> 8 = 40; the expected bytes below rest on this,
  // so a mismatch ends the test here.
  ASSERT_EQ(zc::Luma(59, 38, 38), 40);
  for (const Fn& f : kType9) {
    Scene s(kN);
    zctest::FillRandom(s.frame.data(), s.frame.size(), 31);
    zctest::FillRandom(s.plane[1].data(), s.plane[1].size(), 32);
    const std::vector<uint8_t> before = s.frame;
    f.fn(s.frame.data(), kN, 1, &s.mp);
    for (int i = 0; i < 4 * kN; ++i) {
      const int want = (i % 4 == 3 && !f.vector) ? before[i] : Screen(s.plane[1][i], 40);
      EXPECT_EQ(s.frame[i], want) << f.name << " byte " << i;
    }
  }
}

TEST(Type9, MaskOneBlackIsGreyAndWhiteIsWhite) {
  for (const Fn& f : kType9) {
    Scene s(kN);
    zctest::FillRandom(s.frame.data(), s.frame.size(), 33);
    zctest::FillRandom(s.plane[0].data(), s.plane[0].size(), 34);
    Scene grey = s;
    // Masks 0 and 1 of the copy are pointed at its own buffers, so the grey run does not read
    // those of s.
    grey.mp.planes[0] = grey.plane[0].data();
    grey.mp.planes[1] = grey.plane[1].data();
    const std::vector<uint8_t> before = s.frame;
    f.fn(grey.frame.data(), kN, 1, &grey.mp);
    for (int i = 0; i < kN; ++i) {
      const uint8_t* p = grey.px(i);
      // The luma never exceeds 254, so Y + 1 is a byte; it is at least 41.
      EXPECT_GE(p[0], 41) << f.name;
      EXPECT_EQ(p[1], p[0]) << f.name;
      EXPECT_EQ(p[2], p[0]) << f.name;
      EXPECT_EQ(p[3], f.vector ? p[0] : before[4 * i + 3]) << f.name;
    }
    Scene::Fill(s.plane[1], 255, 255, 255, 255);
    f.fn(s.frame.data(), kN, 1, &s.mp);
    for (int i = 0; i < kN; ++i)
      for (int c = 0; c < (f.vector ? 4 : 3); ++c) EXPECT_EQ(s.px(i)[c], 255) << f.name;
  }
}

#ifdef ZC_HAVE_SIMD
// ColorBurn must be exact at every level: every frame value against every
// mask value, mask 1 black so the output is Luma of the burnt curves + 1.
TEST(Type9, BurnIsExactForEveryPair) {
  constexpr int kPairs = 256 * 256;
  Scene ref(kPairs);
  for (int i = 0; i < kPairs; ++i) {
    // The low byte of i is the frame value and the high byte the mask value: i = 0x80FF pairs
    // frame 255 with mask 128.
    const uint8_t a = static_cast<uint8_t>(i & 255), m = static_cast<uint8_t>(i >> 8);
    for (int k = 0; k < 3; ++k) {
      ref.frame[4 * i + k] = a;
      ref.plane[0][4 * i + k] = m;
    }
  }
  for (const zc::fxk::RunKernels* k : zctest::VectorTables(zc::fxk::RunKernelsFor)) {
    const char* name = zc::SimdLevelName(k->level);
    Scene s = ref;
    // Type 9 gets no third mask here, so its kernels must not read one.
    const uint8_t* const masks[3] = {s.plane[0].data(), s.plane[1].data(), nullptr};
    k->run[9](s.frame.data(), masks, kPairs);
    for (int i = 0; i < kPairs; ++i) {
      // The inputs come from ref because the kernel has overwritten the frame in s.
      const uint8_t* p = ref.frame.data() + 4 * i;
      const uint8_t* m = ref.plane[0].data() + 4 * i;
      const int y = zc::Luma(zc::luma::Curve9B[zc::ColorBurn(p[0], m[0])], zc::luma::Curve9G[zc::ColorBurn(p[1], m[1])],
                             zc::luma::Curve9R[zc::ColorBurn(p[2], m[2])]);
      ASSERT_EQ(s.px(i)[0], y + 1) << name << " pair " << i;
    }
  }
}
#endif  // ZC_HAVE_SIMD

}  // namespace
