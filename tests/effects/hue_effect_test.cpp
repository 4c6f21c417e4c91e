#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ZetConv2.h"
#include "effects/blend_effects_kernels.h"
#include "effects/blocks.h"
#include "effects/hue_effect.h"
#include "frame/cpu.h"
#include "support/effect_scene.h"
#include "effect_variants.h"
#include "support/guarded.h"

namespace {

using zctest::Scene;
using Fn = zctest::EffectFn;

uint32_t Bgr(int b, int g, int r) { return static_cast<uint32_t>(b | g << 8 | r << 16); }

const std::vector<Fn> kType10 = zctest::EffectFns(10);

constexpr int kN = 7;

TEST(RgbToHsv, PrimariesGreysAndTies) {
  struct Case {
    int b, g, r;
    uint32_t h, s;
  } const cases[] = {
      {0, 0, 255, 0, 4096},       // 4096 wraps to 0
      {0, 255, 255, 682, 4096},   // red wins the tie with green
      {0, 255, 0, 1365, 4096},    // green
      {255, 0, 0, 2730, 4096},    // blue
      {100, 100, 100, 0, 0},      // grey
      {0, 0, 0, 0, 0},            // black
      {40, 120, 200, 341, 3276},  // red formula, 4437 wrapped
      {255, 0, 255, 3413, 4096},  // magenta: red formula without wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zc::RgbToHsv(Bgr(c.b, c.g, c.r) | 0xAB000000u), c.h + (c.s << 16)) << c.b << "," << c.g << "," << c.r;
  }
}

TEST(HsvToRgb, GreyPrimaryAndMidRounding) {
  for (uint32_t h : {0u, 700u, 4095u}) EXPECT_EQ(zc::HsvToRgb(h, 3000), Bgr(187, 187, 187)) << h;
  EXPECT_EQ(zc::HsvToRgb(0 + (4096u << 16), 4080), Bgr(0, 0, 255));
  EXPECT_EQ(zc::HsvToRgb(682 + (4096u << 16), 4080), Bgr(0, 255, 255));  // mid (4075 + 8) >> 4
  EXPECT_EQ(zc::HsvToRgb(341 + (3276u << 16), 200 * 16), Bgr(40, 120, 200));
}

// Every sector puts hi, mid and lo on the right channels: saturated colours
// of each sector survive the round trip.
TEST(HsvToRgb, RoundTripsOneColourPerSector) {
  const uint32_t colours[] = {Bgr(40, 120, 200), Bgr(40, 200, 120), Bgr(120, 200, 40),
                              Bgr(200, 120, 40), Bgr(200, 40, 120), Bgr(120, 40, 200)};
  for (uint32_t c : colours) {
    const int v = static_cast<int>(std::max({c & 255, (c >> 8) & 255, c >> 16}));
    EXPECT_EQ(zc::HsvToRgb(zc::RgbToHsv(c), static_cast<uint16_t>(v * 16)), c) << std::hex << c;
  }
}

// With mask 0 white (saturation 0) the colour pass gives (v, v, v); mask 1 at
// 128 keeps values up to 128 and maps 200 to 201; mask 2 black adds 1.
TEST(Type10, WhiteMapGivesGreyAtOwnBrightness) {
  for (const Fn& f : kType10) {
    Scene s(kN);
    for (int i = 0; i < kN; ++i) {
      uint8_t* p = s.frame.data() + 4 * i;
      p[0] = 10;
      p[1] = i % 2 ? 100 : 200;
      p[2] = 50;
      p[3] = 7;
    }
    Scene::Fill(s.plane[0], 255, 255, 255, 255);
    Scene::Fill(s.plane[1], 128, 128, 128, 128);
    zc::Init10(kN, 1, &s.mp);
    f.fn(s.frame.data(), kN, 1, &s.mp);
    for (int i = 0; i < kN; ++i) {
      const int want = i % 2 ? 101 : 202;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(s.px(i)[c], want) << f.name << " pixel " << i;
      EXPECT_EQ(s.px(i)[3], f.vector ? 255 : 7) << f.name;
    }
  }
}

TEST(Type10, BlackPixelIsScreenOfMaskTwo) {
  for (const Fn& f : kType10) {
    Scene s(kN);
    Scene::Fill(s.frame, 0, 0, 0, 3);
    for (int k = 0; k < 3; ++k) zctest::FillRandom(s.plane[k].data(), s.plane[k].size(), 40 + k);
    zc::Init10(kN, 1, &s.mp);
    f.fn(s.frame.data(), kN, 1, &s.mp);
    for (int i = 0; i < 4 * kN; ++i) {
      const int want = i % 4 == 3 ? (f.vector ? 255 : 3) : zc::Screen(0, s.plane[2][i]);
      EXPECT_EQ(s.frame[i], want) << f.name << " byte " << i;
    }
  }
}

#ifdef ZC_HAVE_SIMD
// The vector colour passes against HsvToRgb over many map entries: random
// map colours (plus greys and pure hues), random frames, black masks 1 and 2
// so only the colour pass and the +1 of the screen show.
TEST(Type10, VectorColourPassesMatchThePlainOne) {
  constexpr int kN = 1 << 16;
  Scene base(kN);
  zctest::FillRandom(base.frame.data(), base.frame.size(), 70);
  zctest::FillRandom(base.plane[0].data(), base.plane[0].size(), 71);
  for (int i = 0; i < 256; ++i) {
    uint8_t* grey = base.plane[0].data() + 4 * i;
    grey[0] = grey[1] = grey[2] = static_cast<uint8_t>(i);
    uint8_t* hue = base.plane[0].data() + 4 * (256 + i);
    hue[0] = 0;
    hue[1] = static_cast<uint8_t>(i);
    hue[2] = 255;
  }
  zc::Init10(kN, 1, &base.mp);
  Scene want = base;
  want.mp.planes[0] = want.plane[0].data();
  want.mp.planes[1] = want.plane[1].data();
  want.mp.planes[2] = want.plane[2].data();
  zc::Effect10_C(want.frame.data(), kN, 1, &want.mp);
  for (size_t i = 3; i < want.frame.size(); i += 4) want.frame[i] = 255;
  for (const zc::fxk::RunKernels* k : zctest::VectorTables(zc::fxk::RunKernelsFor)) {
    Scene s = base;
    const uint8_t* const masks[3] = {s.plane[0].data(), s.plane[1].data(), s.plane[2].data()};
    k->run[10](s.frame.data(), masks, kN);
    const long d = zctest::FirstDiff(want.frame.data(), s.frame.data(), s.frame.size());
    EXPECT_EQ(d, -1) << zc::SimdLevelName(k->level) << " pixel " << d / 4;
  }
}
#endif  // ZC_HAVE_SIMD

// Through the filter: plane 0 is converted once after the build and after
// every rescale.  A pure red map stays pure red through the scaler (its zeros
// stay zero), so once converted it is hue 0, saturation 4096 everywhere and a
// pixel (40, 120, 200) becomes (0, 0, 200), then with black masks 1 and 2
// (1, 1, 147).  Converted twice the map is grey, giving (147, 147, 147);
// never converted it is no map of saturation 4096 at all.
TEST(Type10, FilterConvertsEveryRebuiltPlaneOnce) {
  constexpr int kW = 64, kH = 64;
  std::vector<uint8_t> masks[3];
  const uint8_t fills[3][4] = {{0, 0, 255, 9}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  std::vector<tagBITMAP> bms(3);
  std::vector<tagBITMAP*> list;
  for (int k = 0; k < 3; ++k) {
    masks[k].resize(4 * kW * kH);
    Scene::Fill(masks[k], fills[k][0], fills[k][1], fills[k][2], fills[k][3]);
    bms[k] = tagBITMAP{0, kW, kH, 4 * kW, 1, 32, masks[k].data()};
    list.push_back(&bms[k]);
  }
  for (uint32_t cpu : {0u, 15u}) {
    CDFSFilter filter(cpu);
    ASSERT_TRUE(filter.Initial(DFS::Filter10, &list, kW, kH));
    const int sizes[][2] = {{kW, kH}, {128, 96}, {kW, kH}, {70, 66}, {128, 96}};
    for (const auto& sz : sizes) {
      std::vector<uint8_t> frame(4 * sz[0] * sz[1]);
      Scene::Fill(frame, 40, 120, 200, 5);
      ASSERT_TRUE(filter.DoFilter(frame.data(), sz[0], sz[1]));
      for (size_t i = 0; i < frame.size(); i += 4) {
        ASSERT_EQ(frame[i], 1) << cpu << " size " << sz[0] << "x" << sz[1] << " pixel " << i / 4;
        ASSERT_EQ(frame[i + 1], 1) << cpu << " pixel " << i / 4;
        ASSERT_EQ(frame[i + 2], 147) << cpu << " pixel " << i / 4;
        ASSERT_EQ(frame[i + 3], cpu && zc::kHaveVectorKernels ? 255 : 5) << cpu << " pixel " << i / 4;
      }
    }
  }
}

}  // namespace
