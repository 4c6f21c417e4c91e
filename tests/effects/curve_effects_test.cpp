/*
 * Checks the curve effects of types 1, 7 and 11 on three levels: the lookup tables by shape and
 * spot value, the whole-frame functions on small frames with chosen masks, and the kernels against
 * scalar results built from the same tables. The frame tests go through RunFx, which works on a
 * copy, so one input can be fed to several functions and the outputs compared. Plain and vector
 * forms do not agree in the fourth byte, and for type 1 not in the use of the mask either, so the
 * expected values depend on which form runs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "effects/blocks.h"
#include "effects/curve_effects.h"
#include "effects/curve_effects_kernels.h"
#include "effects/curve_effects_tables.h"
#include "effect_variants.h"
#include "frame/cpu.h"
#include "support/guarded.h"

namespace {

using namespace zc;
using namespace zc::curvefx;

// RunFx reinterprets arrays of this as raw frame bytes, so it has to stay four bytes long, without
// padding, in the order blue, green, red, fourth byte.
struct Px {
  uint8_t b, g, r, a;
};

// Runs f over the pixels with one mask (and scratch planes), in place.
std::vector<Px> RunFx(DFS::FrameFunc f, std::vector<Px> frame, const std::vector<Px>& mask) {
  // Room for planes 1 to 3, one mask size each. The extra pixel keeps the vector non-empty when
  // the mask is empty.
  std::vector<Px> scratch(mask.size() * 3 + 1);
  DFS::MaskPlanes planes;
  // Plane 0 is the caller's own mask memory with its const cast away, so an effect that wrote to
  // it would change the mask for later runs.
  planes.planes[0] = reinterpret_cast<uint8_t*>(const_cast<Px*>(mask.data()));
  for (int k = 1; k < 4; ++k) planes.planes[k] = reinterpret_cast<uint8_t*>(scratch.data() + (k - 1) * mask.size());
  // The frame goes in as a single row: its width is the pixel count and its height 1.
  f(reinterpret_cast<uint8_t*>(frame.data()), static_cast<int>(frame.size()), 1, &planes);
  return frame;
}

// Every byte combination in some channel: pixel i = (i, i + 85, i + 170, 255 - i).
std::vector<Px> Ramp() {
  std::vector<Px> v(256);
  for (int i = 0; i < 256; ++i) {
    // The casts wrap modulo 256, so each channel still takes every value once: i = 200 gives (200,
    // 29, 114, 55).
    v[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i + 85), static_cast<uint8_t>(i + 170),
            static_cast<uint8_t>(255 - i)};
  }
  return v;
}

std::vector<Px> Solid(size_t n, uint8_t v) { return std::vector<Px>(n, Px{v, v, v, v}); }

// The plain function is left out for type 1, because it multiplies by the mask and the vector
// forms do not. Types 7 and 11 put it first in their lists.
const std::vector<DFS::FrameFunc> kType1Vector = zctest::EffectVariants(1);
const std::vector<DFS::FrameFunc> kType7All = zctest::EffectVariants(7, true);
const std::vector<DFS::FrameFunc> kType11All = zctest::EffectVariants(11, true);

TEST(CurveTables, Type1Shapes) {
  for (int x = 0; x < 256; ++x) {
    // Only the clipped ends are pinned here. Between them the expected value is the entry itself,
    // and that range is covered by the ordering checks and spot values below.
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
  // Halfway between knots sixteen entries apart: 123 * 8 = 984, shifted down by 4 is 61, so entry
  // 72 is 96 + 61 = 157.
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
    // Full mask is 255, not 256, so (v * 255) >> 8 loses one for nonzero v: 128 gives 32640 >> 8 =
    // 127, and 0 stays 0.
    const auto lower = [](int v) { return v == 0 ? 0 : v - 1; };
    EXPECT_EQ(white[i].b, lower(kCurve1B[in[i].b])) << i;
    EXPECT_EQ(white[i].g, lower(kCurve1G[in[i].g])) << i;
    EXPECT_EQ(white[i].r, lower(kCurve1R[in[i].r])) << i;
    // The plain form curves and masks the fourth byte as well, through kCurve2B.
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
    // Two opposite masks over the same input: equal output, checked by the memcmp below, shows
    // that the mask has no influence.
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
      // Screening with mask 0 raises a byte by one and stops at 255, so the curve is read one
      // entry up: input 0 reads entry 1, and 254 and 255 both read entry 255.
      const auto up = [](int v) { return v < 255 ? v + 1 : 255; };
      EXPECT_EQ(black[i].b, kCurve7B[up(in[i].b)]) << i;
      EXPECT_EQ(black[i].g, kCurve7G[up(in[i].g)]) << i;
      EXPECT_EQ(black[i].r, kCurve7R[up(in[i].r)]) << i;
      EXPECT_EQ(black[i].a, plain ? in[i].a : up(in[i].a)) << i;
      // A white mask screens any colour byte to 255, so the output is the curve's last entry
      // whatever the input; for blue that is kCurve7B[255] = 154.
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
    // Pixels 0 and 1 share blue and red but differ in green and in the mask, and pixels 2 and 3
    // differ only in green and the green and fourth mask bytes. The pairs must therefore give the
    // same colour.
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
  for (int type : {1, 7, 11})
  for (DFS::FrameFunc f : zctest::EffectVariants(type, true)) {
    uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t mask[8] = {};
    DFS::MaskPlanes planes = {{mask, mask, mask, mask}};
    f(frame, 0, 5, &planes);
    f(frame, 2, 0, &planes);
    // Both sizes are negative and their product is 2, a valid-looking pixel count, so a check of
    // the product alone would let this call write to the frame.
    f(frame, -2, -1, &planes);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(frame[i], i + 1);
  }
}

}  // namespace

namespace {

#ifdef ZC_HAVE_SIMD
// The kernel sets behind the vector variants, each forced, against the
// variant's per-pixel definition: lengths around the 4-, 8- and 32-pixel
// steps, unaligned starts, guard bytes.
TEST(CurveKernels, EverySetMatchesTheVariantDefinition) {
  using namespace zc;
  using namespace zc::curvefx;
  std::vector<std::pair<const char*, CurveKernels>> sets;
  for (const CurveKernels* k : zctest::VectorTables(CurveKernelsFor)) sets.push_back({SimdLevelName(k->level), *k});
  // Counts up for each buffer, so the cases get different data that is still the same on every
  // run.
  uint32_t seed = 5;
  for (const auto& set : sets) {
    for (size_t n : {size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{8}, size_t{9}, size_t{15},
                     size_t{31}, size_t{32}, size_t{33}, size_t{63}, size_t{64}, size_t{65}, size_t{100},
                     size_t{1031}}) {
      for (size_t off : {size_t{0}, size_t{1}, size_t{6}}) {
        // The mask starts three bytes further on than the frame, so a kernel cannot rely on the
        // two sharing an alignment.
        zctest::GuardedBuffer in(n * 4, off), mask(n * 4, off + 3);
        in.FillRandom(seed++);
        mask.FillRandom(seed++);
        std::vector<uint8_t> w1(n * 4), w7(n * 4), w11(n * 4);
        for (size_t i = 0; i < n; ++i) {
          const uint8_t* p = in.data() + 4 * i;
          const uint8_t* m = mask.data() + 4 * i;
          uint8_t* a = &w1[4 * i];
          a[0] = kCurve1B[p[0]], a[1] = kCurve1G[p[1]], a[2] = kCurve1R[p[2]], a[3] = p[3];
          uint8_t* b = &w7[4 * i];
          b[0] = kCurve7B[Screen(p[0], m[0])], b[1] = kCurve7G[Screen(p[1], m[1])];
          b[2] = kCurve7R[Screen(p[2], m[2])], b[3] = static_cast<uint8_t>(Screen(p[3], m[3]));
          // The same arithmetic as the worked value in the Effect11 test, here through the shared
          // block functions.
          const int xb = kCurve11InB[Mix(Multiply(p[0], m[0]), 80, p[0], 48)];
          const int xr = kCurve11InR[Mix(Multiply(p[2], m[2]), 80, p[2], 48)];
          const int v = (xr * 103 + xb * 25) >> 7;
          uint8_t* c = &w11[4 * i];
          c[0] = kCurve11OutB[v], c[1] = kCurve11OutG[v], c[2] = kCurve11OutR[v], c[3] = 255;
        }
        // The want pointer has two jobs: it is the expected output, and its address selects the
        // kernel to call below.
        struct Run {
          const char* name;
          const std::vector<uint8_t>* want;
        };
        for (const Run& r : {Run{"type1", &w1}, Run{"type7", &w7}, Run{"type11", &w11}}) {
          zctest::GuardedBuffer got(n * 4, off);
          // The kernels work in place, so each run needs a fresh copy of the input.
          std::memcpy(got.data(), in.data(), n * 4);
          if (r.want == &w1) set.second.type1(got.data(), n);
          if (r.want == &w7) set.second.type7(got.data(), mask.data(), n);
          if (r.want == &w11) set.second.type11(got.data(), mask.data(), n);
          std::string where;
          ASSERT_TRUE(got.GuardsIntact(&where)) << set.first << " " << r.name << " n " << n << ": " << where;
          const long d = zctest::FirstDiff(got.data(), r.want->data(), n * 4);
          // FirstDiff returns -1 when the buffers match. The streamed operands are evaluated only
          // on failure, so d is never used as an index while it is -1.
          ASSERT_EQ(d, -1) << set.first << " " << r.name << " n " << n << " offset " << off << " byte " << d
                           << " got " << int(got.data()[d]) << " want " << int((*r.want)[d]) << " input "
                           << int(in.data()[d]);
        }
      }
    }
  }
}
#endif  // ZC_HAVE_SIMD

}  // namespace
