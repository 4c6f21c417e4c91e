/*
 * Runs frame effects on small in-memory scenes and compares every resulting byte. The scene tests
 * fill a frame and its masks, call the variants listed for types 2, 4 and 8, and check worked
 * numbers or simple identities. Plain and vector variants are held to different fourth bytes, so
 * expectations branch on the vector flag. PixelRuns instead calls the run kernels directly: the
 * plain function yields blue, green and red, a model function fills in the fourth byte, and the
 * kernel has to reproduce the whole buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/blend_effects.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blocks.h"
#include "effects/hue_effect.h"
#include "effects/luma_effects.h"
#include "frame/cpu.h"
#include "support/effect_scene.h"
#include "effect_variants.h"
#include "support/guarded.h"
#include "support/vector_fourth_byte.h"

namespace {

using zctest::Scene;
using Fn = zctest::EffectFn;
using zc::Screen;

const std::vector<Fn> kType2 = zctest::EffectFns(2);
const std::vector<Fn> kType4 = zctest::EffectFns(4);
const std::vector<Fn> kType8 = zctest::EffectFns(8);

// 7 pixels: one whole vector step plus a tail of 3.
constexpr int kN = 7;

void ExpectAll(const Scene& s, const char* name, int b, int g, int r, int a) {
  for (int i = 0; i < s.n; ++i) {
    const uint8_t* p = s.px(i);
    EXPECT_EQ(p[0], b) << name << " pixel " << i;
    EXPECT_EQ(p[1], g) << name << " pixel " << i;
    EXPECT_EQ(p[2], r) << name << " pixel " << i;
    EXPECT_EQ(p[3], a) << name << " pixel " << i;
  }
}

// Knot k sits at input 16 * k, where the interpolation fraction is 0, so the curve has to return
// the knot itself.
TEST(BlendCurves, KnotsLandOnTheirInputs) {
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(zc::blend::Curve2B[16 * k], zc::blend::kKnots2B[k]);
    EXPECT_EQ(zc::blend::Curve4R[16 * k], zc::blend::kKnots4R[k]);
    EXPECT_EQ(zc::blend::Curve8[16 * k], zc::blend::kKnots8[k]);
  }
  EXPECT_EQ(zc::blend::Curve2G[255], 247);
  EXPECT_EQ(zc::blend::Curve8[8], 15);  // 0 + (31 * 8) >> 4
}

// Green 128 -> curve 183 -> overlays with white then black mask -> 211 -> 194;
// red 255 -> 254 throughout; blue 0 stays 0.  The vector rule takes the
// fourth byte 200 through the same overlays: 221, then 208.
TEST(Type2, OverlaysBothMasksAfterTheCurves) {
  for (const Fn& f : kType2) {
    Scene s(kN);
    s.FillFrame(0, 128, 255, 200);
    s.FillMask(0, 255, 255, 255, 255);
    s.FillMask(1, 0, 0, 0, 0);
    f.fn(s.frame.data(), kN, 1, &s.mp);
    ExpectAll(s, f.name.c_str(), 0, 194, 254, f.vector ? 208 : 200);
  }
}

// Both scenes share the frame and masks 0 and 1. Mask 2 is null in one and noise in the other, so
// a read of it would either go through the null pointer or let the noise make the frames differ.
TEST(Type2, MaskTwoIsNeverRead) {
  for (const Fn& f : kType2) {
    Scene a(kN), b(kN);
    zctest::FillRandom(a.frame.data(), a.frame.size(), 1);
    for (int k = 0; k < 2; ++k) zctest::FillRandom(a.plane[k].data(), a.plane[k].size(), 10 + k);
    b.frame = a.frame;
    for (int k = 0; k < 2; ++k) b.plane[k] = a.plane[k];
    zctest::FillRandom(b.plane[2].data(), b.plane[2].size(), 99);
    a.mp.planes[2] = nullptr;
    f.fn(a.frame.data(), kN, 1, &a.mp);
    f.fn(b.frame.data(), kN, 1, &b.mp);
    EXPECT_EQ(a.frame, b.frame) << f.name;
  }
}

// Black masks: the colour overlay, the curve, then +2 from the two screens.
// White 255 -> overlay 255 -> curves 233 / 247 / 246; black stays 0 until the
// screens.  The vector rule maps the fourth byte 0 to 0 (overlay with 255),
// then 1, 2; and 255 to 255.
TEST(Type4, BlackMasksRaiseTheCurvesByTwo) {
  for (const Fn& f : kType4) {
    // The masks are not filled here; the test relies on a new Scene starting with zeroed planes.
    // Screening with 0 adds 1 below 255, so blue goes 233, 234, 235.
    Scene s(kN);
    s.FillFrame(255, 255, 255, 0);
    f.fn(s.frame.data(), kN, 1, &s.mp);
    ExpectAll(s, f.name.c_str(), 235, 249, 248, f.vector ? 2 : 0);
    s.FillFrame(0, 0, 0, 255);
    f.fn(s.frame.data(), kN, 1, &s.mp);
    ExpectAll(s, f.name.c_str(), 2, 2, 2, 255);
  }
}

TEST(Type4, EitherWhiteMaskGivesWhite) {
  for (const Fn& f : kType4) {
    for (int k = 0; k < 2; ++k) {
      Scene s(kN);
      zctest::FillRandom(s.frame.data(), s.frame.size(), 3);
      // The other mask is noise, so the white result has to hold whatever it contains and
      // whichever of the two screens meets the white mask.
      zctest::FillRandom(s.plane[1 - k].data(), s.plane[1 - k].size(), 4);
      s.FillMask(k, 255, 255, 255, 255);
      f.fn(s.frame.data(), kN, 1, &s.mp);
      for (int i = 0; i < kN; ++i)
        for (int c = 0; c < (f.vector ? 4 : 3); ++c)
          EXPECT_EQ(s.px(i)[c], 255) << f.name << " mask " << k << " pixel " << i;
    }
  }
}

TEST(Type4, BlackPixelIsTheTwoScreensOfTheMasks) {
  for (const Fn& f : kType4) {
    Scene s(kN);
    s.FillFrame(0, 0, 0, 0);
    zctest::FillRandom(s.plane[0].data(), s.plane[0].size(), 5);
    zctest::FillRandom(s.plane[1].data(), s.plane[1].size(), 6);
    f.fn(s.frame.data(), kN, 1, &s.mp);
    for (int i = 0; i < 4 * kN; ++i) {
      // Zero passes the overlay and curve as zero, which leaves only the screens, plane 0 first.
      // Where both masks are 0 the result is 2. The plain functions keep the fourth byte at its
      // filled 0.
      const int want = (i % 4 == 3 && !f.vector) ? 0 : Screen(Screen(0, s.plane[0][i]), s.plane[1][i]);
      EXPECT_EQ(s.frame[i], want) << f.name << " byte " << i;
    }
  }
}

// Black pixel -> floor colour (171, 68, 0) -> with white masks (170, 67, 0);
// the vector rule's fourth byte: Darken(((254 * 50) + 255 * 78) >> 7, 255) = 254.
TEST(Type8, BlackPixelTakesTheFloorColour) {
  for (const Fn& f : kType8) {
    Scene s(kN);
    // The fourth byte starts at 9 rather than 0, so a plain variant that clears it is noticed.
    s.FillFrame(0, 0, 0, 9);
    s.FillMask(0, 255, 255, 255, 255);
    s.FillMask(1, 255, 255, 255, 255);
    f.fn(s.frame.data(), kN, 1, &s.mp);
    ExpectAll(s, f.name.c_str(), 170, 67, 0, f.vector ? 254 : 9);
  }
}

TEST(Type8, BlackMaskOneGivesBlack) {
  for (const Fn& f : kType8) {
    Scene s(kN);
    zctest::FillRandom(s.frame.data(), s.frame.size(), 7);
    zctest::FillRandom(s.plane[0].data(), s.plane[0].size(), 8);
    // The effect works in place, so the plain variants' untouched fourth byte needs this copy to
    // compare with. Plane 1 is left at the Scene's zeros and serves as the black mask.
    const std::vector<uint8_t> before = s.frame;
    f.fn(s.frame.data(), kN, 1, &s.mp);
    for (int i = 0; i < kN; ++i) {
      const uint8_t* p = s.px(i);
      EXPECT_EQ(p[0] | p[1] | p[2], 0) << f.name << " pixel " << i;
      EXPECT_EQ(p[3], f.vector ? 0 : before[4 * i + 3]) << f.name << " pixel " << i;
    }
  }
}

struct RunCase {
  int type;
  DFS::FrameFunc plain;
  int masks;
  zctest::VariantModel fourth;  // the vector rule's fourth byte
};
// The rows have to match the non-null entries of the run tables exactly. A kernel added for
// another type fails the assertion in PixelRuns until it gets a row here.
const RunCase kRunCases[] = {
    {2, zc::Effect2_C, 2, zctest::Model2}, {4, zc::Effect4_C, 2, zctest::Model4},
    {5, zc::Effect5_C, 3, zctest::ModelFourth255}, {8, zc::Effect8_C, 2, zctest::Model8},
    {9, zc::Effect9_C, 2, zctest::Model9}, {10, zc::Effect10_C, 3, zctest::ModelFourth255}};

#ifdef ZC_HAVE_SIMD
// Every instruction-set level of every run against the plain function with
// the vector rule's fourth byte, over counts around the 4- and 8-pixel steps,
// misaligned frames and masks, guard bytes around the frame.
TEST(PixelRuns, EveryLevelMatchesThePlainModel) {
  for (const zc::fxk::RunKernels* k : zctest::VectorTables(zc::fxk::RunKernelsFor)) {
    for (int type = 0; type < 14; ++type) {
      const RunCase* rc = nullptr;
      for (const RunCase& c : kRunCases)
        if (c.type == type) rc = &c;
      ASSERT_EQ(rc != nullptr, k->run[type] != nullptr) << type;
      if (!rc) continue;
      const struct {
        const char* name;
        int type;
      } lv = {zc::SimdLevelName(k->level), type};
      const struct {
        const char* name;
        zc::fxk::PixelRun run;
      } level = {lv.name, k->run[type]};
      {
      for (int n : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 129, 1031}) {
        for (size_t off : {0, 1, 3}) {
          const size_t bytes = 4 * static_cast<size_t>(n);
          // The level is not part of the seed, so all levels see the same bytes for a given type,
          // count and offset, and a failing case repeats exactly.
          const uint32_t seed = 1000u * lv.type + 10u * n + static_cast<uint32_t>(off);
          zctest::GuardedBuffer frame(bytes, off), m0(bytes, off + 1), m1(bytes, 2), m2(bytes, 5);
          frame.FillRandom(seed);
          m0.FillRandom(seed + 1);
          m1.FillRandom(seed + 2);
          m2.FillRandom(seed + 3);
          // A stride of 7 moves the forced zeros through all four channels: bytes 0, 7, 14 and 21
          // are channels 0, 3, 2 and 1.
          for (size_t i = 0; i < bytes; i += 7) m0.data()[i] = 0;
          DFS::MaskPlanes mp = {{m0.data(), m1.data(), rc->masks > 2 ? m2.data() : nullptr, nullptr}};
          // The type 10 hook has to run before the model and the kernel, so that both start from
          // the same planes.
          if (lv.type == 10) zc::Init10(n, 1, &mp);
          std::vector<uint8_t> want(frame.data(), frame.data() + bytes);
          rc->plain(want.data(), n, 1, &mp);
          // This needs the frame's original bytes, so it has to come before the kernel overwrites
          // the frame in place.
          rc->fourth(frame.data(), want.data(), static_cast<size_t>(n), &mp);
          level.run(frame.data(), mp.planes, n);
          std::string where;
          ASSERT_TRUE(frame.GuardsIntact(&where)) << "type " << lv.type << " " << level.name << " n " << n << ": "
                                                  << where;
          const long d = zctest::FirstDiff(want.data(), frame.data(), bytes);
          // The streamed text is evaluated only on failure, so want[d] is not indexed with -1 when
          // the buffers agree.
          ASSERT_EQ(d, -1) << "type " << lv.type << " " << level.name << " n " << n << " off " << off << " byte " << d
                           << " want " << int(want[d]) << " got " << int(frame.data()[d]);
        }
      }
    }
  }
  }
}
#endif  // ZC_HAVE_SIMD

TEST(BlendEffects, EmptyFramesAreLeftAlone) {
  for (const std::vector<Fn>* type : {&kType2, &kType4, &kType8})
  for (const Fn& f : *type) {
    Scene s(4);
    s.FillFrame(1, 2, 3, 4);
    f.fn(s.frame.data(), 0, 5, &s.mp);
    f.fn(s.frame.data(), 4, 0, &s.mp);
    // The product of -4 and -1 is 4, the scene's pixel count, so a check of the product alone
    // would let the whole frame be processed.
    f.fn(s.frame.data(), -4, -1, &s.mp);
    ExpectAll(s, f.name.c_str(), 1, 2, 3, 4);
  }
}

}  // namespace
