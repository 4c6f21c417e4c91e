#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/blocks.h"
#include "effects/curve_effects.h"
#include "effects/curve_effects_tables.h"

namespace {

using namespace zc;
using namespace zc::curvefx;

struct Px {
  uint8_t b, g, r, a;
};

// Runs f over the pixels with one mask (and scratch planes), in place.
std::vector<Px> RunFx(DFS::FrameFunc f, std::vector<Px> frame, const std::vector<Px>& mask) {
  std::vector<Px> scratch(mask.size() * 3 + 1);
  DFS::MaskPlanes planes;
  planes.planes[0] = reinterpret_cast<uint8_t*>(const_cast<Px*>(mask.data()));
  for (int k = 1; k < 4; ++k) planes.planes[k] = reinterpret_cast<uint8_t*>(scratch.data() + (k - 1) * mask.size());
  f(reinterpret_cast<uint8_t*>(frame.data()), static_cast<int>(frame.size()), 1, &planes);
  return frame;
}

// Every byte combination in some channel: pixel i = (i, i + 85, i + 170, 255 - i).
std::vector<Px> Ramp() {
  std::vector<Px> v(256);
  for (int i = 0; i < 256; ++i) {
    v[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i + 85), static_cast<uint8_t>(i + 170),
            static_cast<uint8_t>(255 - i)};
  }
  return v;
}

std::vector<Px> Solid(size_t n, uint8_t v) { return std::vector<Px>(n, Px{v, v, v, v}); }

const DFS::FrameFunc kType1Vector[] = {Effect1_MMX, Effect1_SSE2};
const DFS::FrameFunc kType7All[] = {Effect7_C, Effect7_MMX, Effect7_SSE2};
const DFS::FrameFunc kType11All[] = {Effect11_C, Effect11_MMX, Effect11_SSE2};

TEST(CurveTables, Type1Shapes) {
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(kCurve1G[x], x <= 47 ? 0 : (x >= 206 ? 255 : kCurve1G[x])) << x;
    EXPECT_EQ(kCurve1R[x], x <= 44 ? 0 : (x >= 212 ? 255 : kCurve1R[x])) << x;
    if (x > 0) {
      EXPECT_LE(kCurve1B[x - 1], kCurve1B[x]);
      EXPECT_LE(kCurve1G[x - 1], kCurve1G[x]);
      EXPECT_LE(kCurve1R[x - 1], kCurve1R[x]);
    }
  }
  // Spot values across the listed rows.
  EXPECT_EQ(kCurve1B[0], 0);
  EXPECT_EQ(kCurve1B[132], 128);
  EXPECT_EQ(kCurve1B[173], 170);
  EXPECT_EQ(kCurve1B[255], 255);
  EXPECT_EQ(kCurve1G[48], 3);
  EXPECT_EQ(kCurve1G[200], 245);
  EXPECT_EQ(kCurve1G[205], 253);
  EXPECT_EQ(kCurve1G[206], 255);
  EXPECT_EQ(kCurve1R[45], 3);
  EXPECT_EQ(kCurve1R[93], 78);
  EXPECT_EQ(kCurve1R[211], 253);
  // Knot curves are flat over their last sixteen entries.
  EXPECT_EQ(kCurve2B[240], 243);
  EXPECT_EQ(kCurve2B[16], 26);
  EXPECT_EQ(kCurve7B[0], 41);
  EXPECT_EQ(kCurve7B[255], 154);
  EXPECT_EQ(kCurve11InR[64 + 8], 96 + ((123 * 8) >> 4));
}

TEST(Effect1, PlainDarkensByMask) {
  const std::vector<Px> black = RunFx(Effect1_C, Ramp(), Solid(256, 0));
  for (const Px& p : black) {
    EXPECT_EQ(p.b | p.g | p.r | p.a, 0);
  }
  const std::vector<Px> in = Ramp();
  const std::vector<Px> white = RunFx(Effect1_C, in, Solid(256, 255));
  for (int i = 0; i < 256; ++i) {
    const auto lower = [](int v) { return v == 0 ? 0 : v - 1; };
    EXPECT_EQ(white[i].b, lower(kCurve1B[in[i].b])) << i;
    EXPECT_EQ(white[i].g, lower(kCurve1G[in[i].g])) << i;
    EXPECT_EQ(white[i].r, lower(kCurve1R[in[i].r])) << i;
    EXPECT_EQ(white[i].a, lower(kCurve2B[in[i].a])) << i;
  }
  // A mixed mask works per channel: (curve * m) >> 8.
  const std::vector<Px> one = RunFx(Effect1_C, {Px{200, 100, 150, 64}}, {Px{128, 64, 255, 10}});
  EXPECT_EQ(one[0].b, (kCurve1B[200] * 128) >> 8);
  EXPECT_EQ(one[0].g, (kCurve1G[100] * 64) >> 8);
  EXPECT_EQ(one[0].r, (kCurve1R[150] * 255) >> 8);
  EXPECT_EQ(one[0].a, (kCurve2B[64] * 10) >> 8);
}

TEST(Effect1, VectorFormsIgnoreMaskAndKeepFourthByte) {
  const std::vector<Px> in = Ramp();
  for (DFS::FrameFunc f : kType1Vector) {
    const std::vector<Px> a = RunFx(f, in, Solid(256, 0));
    const std::vector<Px> b = RunFx(f, in, Solid(256, 255));
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(a[i].b, kCurve1B[in[i].b]) << i;
      EXPECT_EQ(a[i].g, kCurve1G[in[i].g]) << i;
      EXPECT_EQ(a[i].r, kCurve1R[in[i].r]) << i;
      EXPECT_EQ(a[i].a, in[i].a) << i;
      EXPECT_EQ(std::memcmp(&a[i], &b[i], 4), 0) << i;
    }
  }
}

TEST(Effect7, BlackAndWhiteMasks) {
  const std::vector<Px> in = Ramp();
  for (DFS::FrameFunc f : kType7All) {
    const std::vector<Px> black = RunFx(f, in, Solid(256, 0));
    const std::vector<Px> white = RunFx(f, in, Solid(256, 255));
    const bool plain = f == Effect7_C;
    for (int i = 0; i < 256; ++i) {
      const auto up = [](int v) { return v < 255 ? v + 1 : 255; };
      EXPECT_EQ(black[i].b, kCurve7B[up(in[i].b)]) << i;
      EXPECT_EQ(black[i].g, kCurve7G[up(in[i].g)]) << i;
      EXPECT_EQ(black[i].r, kCurve7R[up(in[i].r)]) << i;
      EXPECT_EQ(black[i].a, plain ? in[i].a : up(in[i].a)) << i;
      EXPECT_EQ(white[i].b, 154);
      EXPECT_EQ(white[i].g, 229);
      EXPECT_EQ(white[i].r, 252);
      EXPECT_EQ(white[i].a, plain ? in[i].a : 255) << i;
    }
  }
}

TEST(Effect11, RampEndsFourthByteAndGreen) {
  for (DFS::FrameFunc f : kType11All) {
    const bool plain = f == Effect11_C;
    const std::vector<Px> out = RunFx(f, {Px{0, 0, 0, 7}, Px{0, 200, 0, 7}, Px{255, 0, 255, 9}, Px{255, 99, 255, 9}},
                                    {Px{31, 77, 140, 3}, Px{0, 0, 0, 0}, Px{255, 255, 255, 255}, Px{255, 0, 255, 0}});
    // Black gives the dark end whatever the mask; green plays no part.
    EXPECT_EQ(out[0].b, 18);
    EXPECT_EQ(out[0].g, 16);
    EXPECT_EQ(out[0].r, 56);
    EXPECT_EQ(std::memcmp(&out[0], &out[1], 3), 0);
    EXPECT_EQ(out[2].b, 189);
    EXPECT_EQ(out[2].g, 240);
    EXPECT_EQ(out[2].r, 245);
    EXPECT_EQ(std::memcmp(&out[2], &out[3], 3), 0);
    EXPECT_EQ(out[0].a, plain ? 7 : 255);
    EXPECT_EQ(out[2].a, plain ? 9 : 255);
  }
  // One mid value worked through: B = 100, mB = 200, R = 180, mR = 50.
  const int b = kCurve11InB[(((100 * 200) >> 8) * 80 + 100 * 48) >> 7];
  const int r = kCurve11InR[(((180 * 50) >> 8) * 80 + 180 * 48) >> 7];
  const int v = (r * 103 + b * 25) >> 7;
  const std::vector<Px> mid = RunFx(Effect11_C, {Px{100, 1, 180, 0}}, {Px{200, 0, 50, 0}});
  EXPECT_EQ(mid[0].b, kCurve11OutB[v]);
  EXPECT_EQ(mid[0].g, kCurve11OutG[v]);
  EXPECT_EQ(mid[0].r, kCurve11OutR[v]);
}

TEST(CurveEffects, EmptyFramesTouchNothing) {
  const DFS::FrameFunc all[] = {Effect1_C,  Effect1_MMX,  Effect1_SSE2,  Effect7_C, Effect7_MMX,
                                Effect7_SSE2, Effect11_C, Effect11_MMX, Effect11_SSE2};
  for (DFS::FrameFunc f : all) {
    uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t mask[8] = {};
    DFS::MaskPlanes planes = {{mask, mask, mask, mask}};
    f(frame, 0, 5, &planes);
    f(frame, 2, 0, &planes);
    f(frame, -2, -1, &planes);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(frame[i], i + 1);
  }
}

}  // namespace
