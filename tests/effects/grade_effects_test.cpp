/*
 * Checks the grading effects of types 12 and 13 from the bottom up: the grade tables, the blend
 * steps, the integer forms the vector variants use, the whole-frame functions, and last the filter
 * object running beside other filter objects. The expected values of the upper tests are composed
 * from the lower pieces, so a failure in a table or step test should be looked at first. Plain
 * functions and variants round differently and treat the fourth byte differently, so the variants
 * are held to the scalar models ModelGrade12 and ModelGrade13 and not to the plain output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "effects/blocks.h"
#include "effects/grade_effects.h"
#include "effects/grade_effects_kernels.h"
#include "effects/grade_sketch_policy.h"
#include "effect_variants.h"
#include "support/guarded.h"

namespace {

using zc::kGradeBaseSize;

// Colour only, in the byte order of a frame. ThroughGroups narrows the values to bytes, so they
// must lie in 0 to 255.
struct Px {
  int b, g, r;
};

// Grades a one-pixel frame with the last argument nonzero, which adds the luma-group step to the
// base lookup. The fourth byte carries a marker 7 that must come back unchanged.
Px ThroughGroups(const uint8_t* table, Px in) {
  uint8_t p[4] = {static_cast<uint8_t>(in.b), static_cast<uint8_t>(in.g), static_cast<uint8_t>(in.r), 7};
  zc::ApplyGradeTable(p, 1, 1, table, 1);
  EXPECT_EQ(p[3], 7);
  return {p[0], p[1], p[2]};
}

TEST(GradeTable, Type12BaseCurve) {
  const uint8_t* t = zc::Type12GradeTable();
  EXPECT_EQ(t[0], 21);
  EXPECT_EQ(t[100], 124);
  EXPECT_EQ(t[128], 153);
  EXPECT_EQ(t[200], 228);
  // Together with the loop below this fixes the exact point where the curve saturates: 225 is
  // still under 255, 226 is not.
  EXPECT_LT(t[225], 255);
  for (int j = 226; j < 256; ++j) EXPECT_EQ(t[j], 255) << j;
  // The three base curves are copies of one curve.
  EXPECT_EQ(0, std::memcmp(t, t + 256, 256));
  EXPECT_EQ(0, std::memcmp(t, t + 512, 256));
}

TEST(GradeTable, Type12LumaGroups) {
  const uint8_t* t = zc::Type12GradeTable();
  Px p = ThroughGroups(t, {100, 150, 200});  // L = 37
  EXPECT_EQ(p.b, 123);
  EXPECT_EQ(p.g, 176);
  EXPECT_EQ(p.r, 230);
  // Pairs of grey input and expected output. The three base curves are equal, so grey has to stay
  // grey: 128 gives 153 in each channel, the same as the base entry.
  const int grey[][2] = {{0, 21}, {64, 87}, {128, 153}, {192, 220}, {255, 255}};
  for (const auto& c : grey) {
    p = ThroughGroups(t, {c[0], c[0], c[0]});
    EXPECT_EQ(p.b, c[1]) << c[0];
    EXPECT_EQ(p.g, c[1]) << c[0];
    EXPECT_EQ(p.r, c[1]) << c[0];
  }
}

TEST(GradeTable, ZeroParametersAreNotTheIdentity) {
  // The fill value makes bytes that BuildGradeTable does not write recognisable afterwards.
  std::vector<uint8_t> t(zc::kGradeTableSize, 0xEE);
  zc::BuildGradeTable(t.data(), 0, 0, 0);
  // The upper half comes out one lower: 128 stays 128, 129 also gives 128, and 255 gives 254.
  for (int j = 0; j < 256; ++j) EXPECT_EQ(t[j], j <= 128 ? j : j - 1) << j;
  // lumaContrast 0 leaves the luma-group section as it was.
  for (int i = kGradeBaseSize; i < zc::kGradeTableSize; ++i) ASSERT_EQ(t[i], 0xEE) << i;
}

TEST(GradeTable, Type13Tables) {
  const uint8_t* a = zc::Type13GradeTableA();
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[2], 1);
  EXPECT_EQ(a[100], 110);
  EXPECT_EQ(a[128], 141);
  EXPECT_EQ(a[200], 221);
  EXPECT_LT(a[230], 255);
  for (int j = 231; j < 256; ++j) EXPECT_EQ(a[j], 255) << j;

  const uint8_t* b = zc::Type13GradeTableB();
  Px p = ThroughGroups(b, {100, 150, 200});
  EXPECT_EQ(p.b, 53);
  EXPECT_EQ(p.g, 149);
  EXPECT_EQ(p.r, 248);
  const int grey[][2] = {{0, 0}, {64, 64}, {128, 128}, {192, 190}, {255, 255}};
  for (const auto& c : grey) {
    p = ThroughGroups(b, {c[0], c[0], c[0]});
    EXPECT_EQ(p.b, c[1]) << c[0];
    EXPECT_EQ(p.r, c[1]) << c[0];
  }
}

TEST(GradeTable, BaseLookupLeavesFourthByte) {
  uint8_t px[8] = {0, 100, 200, 1, 255, 128, 2, 250};
  // With a last argument of 0 only the base lookup runs, so the expected bytes are plain table
  // entries such as 100 to 124 and 2 to 23.
  zc::ApplyGradeTable(px, 2, 1, zc::Type12GradeTable(), 0);
  const uint8_t want[8] = {21, 124, 228, 1, 255, 153, 23, 250};
  EXPECT_EQ(zctest::FirstDiff(px, want, 8), -1);
}

// The samples fit 16 times the square root, rounded to nearest: 64 gives 16 * 8 = 128, and 254
// gives 254.996, hence 255.
TEST(SqrtTable, Samples) {
  const uint8_t* s = zc::SqrtTable();
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 16);
  EXPECT_EQ(s[64], 128);
  EXPECT_EQ(s[128], 181);
  EXPECT_EQ(s[254], 255);
  EXPECT_EQ(s[255], 255);
  for (int i = 1; i < 256; ++i) EXPECT_LE(s[i - 1], s[i]);
}

TEST(Type13Blocks, LightenAndExclusionSteps) {
  // One blend colour per step, in the order blue, green, red. The same constants return in the
  // tests below and must stay in step with them.
  const int lc[3] = {86, 46, 85}, ec[3] = {104, 48, 85};
  // Input, then the result per channel. The blend acts only where the colour is the lighter one:
  // input 50 against 86 gives 0.6 * 50 + 0.4 * 86 = 64.4, so 64, while against 46 it stays 50.
  const int lighten[][4] = {{0, 34, 18, 34}, {50, 64, 50, 64}, {100, 100, 100, 100}, {255, 255, 255, 255}};
  for (const auto& r : lighten)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(zc::LightenMix(r[0], lc[c], 0.4), r[1 + c]) << r[0] << " c" << c;
  // Fractions are dropped, not rounded: input 0 against 104 gives 0.2 * 104 = 20.8, stored as 20.
  const int excl[][4] = {{0, 20, 9, 17}, {128, 127, 127, 127}, {255, 234, 245, 237}};
  for (const auto& r : excl)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(zc::ExclusionMix(r[0], ec[c], 0.2), r[1 + c]) << r[0] << " c" << c;
}

TEST(Type13Blocks, SoftLight) {
  // Byte, mask, result. A mask of 0 darkens and 255 lifts, so 128 goes to 102 or 148; black stays
  // black under both.
  const int cases[][3] = {{128, 0, 102}, {128, 255, 148}, {64, 0, 44},  {64, 255, 89},
                          {200, 0, 182}, {255, 0, 254},   {0, 0, 0},    {0, 255, 0}};
  for (const auto& c : cases) EXPECT_EQ(zc::SoftLight(c[0], c[1], 102), c[2]) << c[0] << "," << c[1];
  for (int x = 0; x < 256; ++x) {
    // Mask 128 is the neutral point, where the byte must come through unchanged.
    EXPECT_EQ(zc::SoftLight(x, 128, 102), x);
    for (int m = 0; m < 256; ++m) {
      const int v = zc::SoftLight(x, m, 102);
      // Callers narrow the result to a byte, as PlainChain does below, so a value outside the
      // range would wrap around.
      ASSERT_TRUE(v >= 0 && v <= 255) << x << "," << m;
      if (x == 0) {
        ASSERT_EQ(v, 0);
      }
    }
  }
}

// The variants' integer steps give the plain value or one less, for every
// value and colour component.
TEST(Type13Blocks, IntegerStepsWithinOneBelow) {
  const int lc[3] = {86, 46, 85}, ec[3] = {104, 48, 85};
  // A case where the two forms part: the colour 86 is darker than 100, so the plain step keeps 100
  // while the integer step gives 99.
  EXPECT_EQ(zc::LightenMix(100, 86, 0.4), 100);
  EXPECT_EQ(zc::LightenMixInt(100, 86), 99);
  int lowerExcl = 0;
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < 256; ++x) {
      const int d1 = zc::LightenMix(x, lc[c], 0.4) - zc::LightenMixInt(x, lc[c]);
      const int d2 = zc::ExclusionMix(x, ec[c], 0.2) - zc::ExclusionMixInt(x, ec[c]);
      EXPECT_TRUE(d1 == 0 || d1 == 1) << x << " c" << c << " " << d1;
      EXPECT_TRUE(d2 == 0 || d2 == 1) << x << " c" << c << " " << d2;
      lowerExcl += d2;
    }
  // At least one exclusion result has to be lower; otherwise the tolerance above would pass with
  // two identical forms.
  EXPECT_GT(lowerExcl, 0);
}

// The per-channel forms the variants use for steps 1 to 3 and the soft
// light's lift, against the chained steps, for every byte of every channel.
TEST(Type13Blocks, VariantFormsMatchChainedSteps) {
  const int lc[3] = {86, 46, 85}, ec[3] = {104, 48, 85};
  const uint8_t* base = zc::Type13GradeTableA();
  const uint8_t* sq = zc::SqrtTable();
  const zc::Type13VariantTables& t = zc::GetType13VariantTables();
  const zc::Type13Arith& a = zc::GetType13Arith();
  // The arithmetic forms are compared for equality below, so the test ends here if their constants
  // do not report themselves as exact.
  ASSERT_TRUE(a.exact);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < 256; ++x) {
      // The reference value after lighten, exclusion and table A, in that order; 256 * c selects
      // the channel's own curve.
      const int y = base[256 * c + zc::ExclusionMixInt(zc::LightenMixInt(x, lc[c]), ec[c])];
      ASSERT_EQ(t.pre[c][x], y) << "c" << c << " x" << x;
      // The lift is the distance from y to its square-root entry: y = 64 gives 128 - 64 = 64, and
      // y = 255 gives 0.
      ASSERT_EQ(t.sqrtMinus[c][x], sq[y] - y) << "c" << c << " x" << x;
      ASSERT_EQ(zc::Type13PreArith(a, c, x), y) << "c" << c << " x" << x;
      ASSERT_EQ(zc::Type13LiftArith(a, y), sq[y] - y) << "c" << c << " x" << x;
    }
}

std::vector<uint8_t> RunEffect(DFS::FrameFunc f, const std::vector<uint8_t>& in, const std::vector<uint8_t>& mask,
                               int w, int h) {
  std::vector<uint8_t> out = in;
  // Only plane 0 is supplied. The others are null, so an effect run through here must not touch
  // them, and it must leave the mask bytes alone.
  DFS::MaskPlanes planes{{const_cast<uint8_t*>(mask.data()), nullptr, nullptr, nullptr}};
  f(out.data(), w, h, &planes);
  return out;
}

TEST(Effect12, MaskExtremes) {
  const int w = 16, h = 4, n = w * h;
  std::vector<uint8_t> in(4 * n);
  zctest::FillRandom(in.data(), in.size(), 12);
  const uint8_t* t = zc::Type12GradeTable();
  std::vector<uint8_t> graded = in;
  // The grading alone, without the screen step, as the base for the expected values of both forms.
  zc::ApplyGradeTable(graded.data(), w, h, t, 10);

  std::vector<uint8_t> black(4 * n, 0), white(4 * n, 255);
  const auto plainBlack = RunEffect(zc::Effect12_C, in, black, w, h);
  const auto plainWhite = RunEffect(zc::Effect12_C, in, white, w, h);
  for (int i = 0; i < 4 * n; ++i) {
    const bool colour = (i & 3) != 3;
    // The plain screen with mask 0 still adds one, up to 255, so a graded 124 comes out as 125.
    // The fourth byte is kept.
    EXPECT_EQ(plainBlack[i], colour ? (graded[i] < 255 ? graded[i] + 1 : 255) : in[i]) << i;
    EXPECT_EQ(plainWhite[i], colour ? 255 : in[i]) << i;
  }
  for (DFS::FrameFunc f : zctest::EffectVariants(12)) {
    const auto vb = RunEffect(f, in, black, w, h);
    const auto vw = RunEffect(f, in, white, w, h);
    for (int i = 0; i < 4 * n; ++i) {
      // The variants' screen is exact at mask 0, so the graded value appears unchanged. They also
      // screen the fourth byte, which is why a white mask turns that to 255 too.
      EXPECT_EQ(vb[i], (i & 3) != 3 ? graded[i] : in[i]) << i;
      EXPECT_EQ(vw[i], 255) << i;
    }
  }
}

TEST(Effect12, VariantScreenForm) {
  EXPECT_EQ(zc::ScreenAlt(0, 0), 0);
  EXPECT_EQ(zc::Screen(0, 0), 1);
  int differ = 0;
  for (int x = 0; x < 256; ++x)
    for (int m = 0; m < 256; ++m) {
      const int d = zc::ScreenAlt(x, m) - zc::Screen(x, m);
      // The two forms may part by one in either direction, so neither can serve as a bound for the
      // other.
      ASSERT_TRUE(d >= -1 && d <= 1) << x << "," << m;
      differ += d != 0;
    }
  // About a third of all pairs.
  EXPECT_GT(differ, 65536 / 5);
  EXPECT_LT(differ, 65536 / 2);
}

#ifdef ZC_HAVE_SIMD
// Fourth byte: plain keeps it; the variants screen it with mask 0's.
TEST(Effect12, FourthByte) {
  std::vector<uint8_t> in = {10, 20, 30, 0, 10, 20, 30, 100, 10, 20, 30, 255};
  std::vector<uint8_t> mask = {0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 9};
  const auto p = RunEffect(zc::Effect12_C, in, mask, 3, 1);
  // Takes the SSE2 table entry directly instead of going through EffectVariants, so this test
  // needs a build that has the vector tables.
  const auto v = RunEffect(zc::kEffectsSse2.types[12].sse2, in, mask, 3, 1);
  const int want[3] = {0, zc::ScreenAlt(100, 200), 255};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p[4 * i + 3], in[4 * i + 3]);
    EXPECT_EQ(v[4 * i + 3], want[i]);
  }
}
#endif  // ZC_HAVE_SIMD

// The variants' fourth byte: steps 1 and 2 with component 0, that is
// max(A - 2, 0); the plain function keeps it.
TEST(Effect13, FourthByte) {
  std::vector<uint8_t> in(4 * 256), mask(4 * 256);
  zctest::FillRandom(in.data(), in.size(), 13);
  zctest::FillRandom(mask.data(), mask.size(), 14);
  // Overwrites the random fourth bytes so that each value from 0 to 255 occurs once in the 256
  // pixels.
  for (int a = 0; a < 256; ++a) in[4 * a + 3] = static_cast<uint8_t>(a);
  const auto p = RunEffect(zc::Effect13_C, in, mask, 16, 16);
  for (DFS::FrameFunc f : zctest::EffectVariants(13)) {
    const auto v = RunEffect(f, in, mask, 16, 16);
    for (int a = 0; a < 256; ++a) {
      EXPECT_EQ(p[4 * a + 3], a);
      // Inputs 0, 1 and 2 all give 0, and 255 gives 253. The mask is random and does not enter the
      // expected value.
      EXPECT_EQ(v[4 * a + 3], a >= 2 ? a - 2 : 0) << a;
    }
  }
}

// Type 13's chain on a few pixels, from the blocks.
TEST(Effect13, PlainChain) {
  std::vector<uint8_t> in = {0, 0, 0, 9, 100, 150, 200, 9, 255, 255, 255, 9};
  // The first pixel has the neutral mask 128, so it shows the chain without any soft light; the
  // other two mix darkening and lifting masks.
  std::vector<uint8_t> mask = {128, 128, 128, 0, 0, 255, 60, 0, 255, 0, 200, 0};
  const auto out = RunEffect(zc::Effect13_C, in, mask, 3, 1);
  const int lc[3] = {86, 46, 85}, ec[3] = {104, 48, 85};
  const uint8_t* a = zc::Type13GradeTableA();
  for (int i = 0; i < 3; ++i) {
    uint8_t px[4] = {0, 0, 0, 9};
    for (int c = 0; c < 3; ++c) {
      int x = zc::ExclusionMix(zc::LightenMix(in[4 * i + c], lc[c], 0.4), ec[c], 0.2);
      px[c] = static_cast<uint8_t>(zc::SoftLight(a[256 * c + x], mask[4 * i + c], 102));
    }
    // Table B has to wait until all three channels are done, because its luma groups depend on the
    // whole pixel.
    zc::ApplyGradeTable(px, 1, 1, zc::Type13GradeTableB(), 99);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[4 * i + c], px[c]) << i << " c" << c;
  }
}

// The vector variants against their scalar models: every (blue, green) pair
// with varied red, masks random and at the soft light's turning points,
// pixel counts around the vector steps, unaligned frames.

TEST(GradeVariants, AgainstScalarModels) {
  ASSERT_TRUE(zc::GetType12Mul().exact);
  ASSERT_TRUE(zc::GetType13Arith().exact);
  struct V {
    std::string name;
    DFS::FrameFunc f;
    void (*model)(const uint8_t*, uint8_t*, size_t, const DFS::MaskPlanes*);
  };
  std::vector<V> vs;
  for (const zctest::EffectFn& f : zctest::EffectFns(12))
    if (f.vector) vs.push_back({f.name, f.fn, zctest::ModelGrade12});
  for (const zctest::EffectFn& f : zctest::EffectFns(13))
    if (f.vector) vs.push_back({f.name, f.fn, zctest::ModelGrade13});
  const size_t kAll = 65536;
  std::vector<uint8_t> frame(4 * kAll), maskBuf(4 * kAll);
  zctest::FillRandom(frame.data(), frame.size(), 77);
  zctest::FillRandom(maskBuf.data(), maskBuf.size(), 78);
  for (size_t i = 0; i < kAll; ++i) {
    // Blue and green take the low and high byte of i, so each pair occurs once in the 65536
    // pixels; red and the fourth byte stay random.
    frame[4 * i] = static_cast<uint8_t>(i);
    frame[4 * i + 1] = static_cast<uint8_t>(i >> 8);
    // Every fifth pixel gets one mask byte next to the neutral point. The channel moves on with
    // each such pixel and the value changes after four: i = 0, 5, 10, 15 set 127 in channels 0 to
    // 3, and i = 20 starts again with 128.
    if (i % 5 == 0) maskBuf[4 * i + (i / 5) % 4] = static_cast<uint8_t>(127 + (i / 20) % 2);
  }
  for (const V& v : vs) {
    std::vector<size_t> counts = {kAll};
    for (size_t c = 1; c <= 40; ++c) counts.push_back(c);
    // Around the 64-pixel step: tails and the hand-over to the 256-bit kernel.
    for (size_t c : {63, 64, 65, 96, 97, 129, 1031}) counts.push_back(c);
    for (size_t n : counts) {
      for (size_t off : {size_t(0), size_t(1), size_t(7)}) {
        // The full set is run once per variant, at an unaligned start; the short counts go through
        // all three offsets.
        if (n == kAll && off != 1) continue;
        zctest::GuardedBuffer g(4 * n, off);
        // Short runs take the last n pixels. The mask below is cut from the same end, so pixels
        // keep their own mask bytes.
        std::memcpy(g.data(), frame.data() + 4 * (kAll - n), 4 * n);
        std::vector<uint8_t> mask(maskBuf.end() - 4 * n, maskBuf.end());
        DFS::MaskPlanes planes{{mask.data(), nullptr, nullptr, nullptr}};
        std::vector<uint8_t> want(4 * n);
        // The model has to read the frame first, because the variant then overwrites it in place.
        v.model(g.data(), want.data(), n, &planes);
        v.f(g.data(), static_cast<int>(n), 1, &planes);
        ASSERT_TRUE(g.GuardsIntact()) << v.name << " n" << n;
        const long d = zctest::FirstDiff(g.data(), want.data(), 4 * n);
        ASSERT_EQ(d, -1) << v.name << " n" << n << " off" << off << " byte " << d % 4 << " got "
                         << int(g.data()[d]) << " want " << int(want[d]);
      }
    }
  }
}

// Every (byte, mask byte) pair in every channel through both paths of the
// variants, against the chained steps.
TEST(GradeVariants, Type13EveryByteAndMaskPair) {
  const size_t n = 65536;
  std::vector<uint8_t> frame(4 * n), mask(4 * n);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) {
      // Low byte of i against high byte gives each pair once per channel, and the added constants
      // only shift the order. For i = 258, blue is 2 with mask 1, green 87 with 38, and red 172
      // with 75.
      frame[4 * i + c] = static_cast<uint8_t>(i + 85 * c);
      mask[4 * i + c] = static_cast<uint8_t>((i >> 8) + 37 * c);
    }
  DFS::MaskPlanes planes{{mask.data(), nullptr, nullptr, nullptr}};
  std::vector<uint8_t> want(4 * n);
  zctest::ModelGrade13(frame.data(), want.data(), n, &planes);
  for (const zc::EffectKernels* t : zctest::VectorTables(zc::EffectKernelsFor)) {
    std::vector<uint8_t> got = frame;
    // The slot is called without a null check, so the table of each vector level must have an SSE2
    // entry for type 13.
    t->types[13].sse2(got.data(), static_cast<int>(n), 1, &planes);
    const long d = zctest::FirstDiff(got.data(), want.data(), 4 * n);
    ASSERT_EQ(d, -1) << zc::SimdLevelName(t->level) << " pixel " << d / 4 << " byte " << d % 4 << " got " << int(got[d])
                     << " want " << int(want[d]);
  }
}

}  // namespace

namespace {

// A 32-bit mask bitmap with the pointer list that Initial takes. The list points at bm and bm at
// bits, so an object must stay where it was built and outlive its use; a copy would still point
// into the original.
struct OneMask {
  std::vector<uint8_t> bits;
  tagBITMAP bm;
  std::vector<tagBITMAP*> list;
  OneMask(int w, int h, uint32_t seed) : bits(static_cast<size_t>(w) * h * 4) {
    zctest::FillRandom(bits.data(), bits.size(), seed);
    bm = tagBITMAP{0, w, h, w * 4, 1, 32, bits.data()};
    list.push_back(&bm);
  }
};

// Selecting type 12 on another object, before or while a type 13 object
// filters, never changes the type 13 picture.
TEST(GradeTables, OtherSelectionsChangeNothing) {
  const int w = 64, h = 64;
  OneMask mask(w, h, 5);
  std::vector<uint8_t> frame(4 * w * h);
  zctest::FillRandom(frame.data(), frame.size(), 6);
  for (uint32_t fw : {0u, 15u}) {
    CDFSFilter a(fw);
    ASSERT_TRUE(a.Initial(DFS::Filter13, &mask.list, w, h));
    std::vector<uint8_t> first = frame;
    ASSERT_TRUE(a.DoFilter(first.data(), w, h));
    // With 0 the filter must give the same bytes as a direct call of the plain function, which
    // ties the reference picture to a known result.
    if (fw == 0) {
      std::vector<uint8_t> direct = frame;
      DFS::MaskPlanes planes{{mask.bits.data(), nullptr, nullptr, nullptr}};
      zc::Effect13_C(direct.data(), w, h, &planes);
      EXPECT_EQ(zctest::FirstDiff(first.data(), direct.data(), first.size()), -1);
    }
    // This second object stays alive with type 12 selected while the first one filters again, so
    // state shared between them would show in the picture.
    CDFSFilter b(fw);
    ASSERT_TRUE(b.Initial(DFS::Filter12, &mask.list, w, h));
    std::vector<uint8_t> again = frame;
    ASSERT_TRUE(a.DoFilter(again.data(), w, h));
    EXPECT_EQ(zctest::FirstDiff(first.data(), again.data(), first.size()), -1) << fw;

    // Selections on other objects racing with filtering.
    bool same = true;
    // The thread writes only to its own filter objects and shares the mask list for reading; same
    // is touched by the main thread alone and needs no lock.
    std::thread selector([&] {
      for (int i = 0; i < 50; ++i) {
        CDFSFilter c(fw);
        c.Initial(i % 2 ? DFS::Filter12 : DFS::Filter13, &mask.list, w, h);
      }
    });
    for (int i = 0; i < 50; ++i) {
      std::vector<uint8_t> f = frame;
      a.DoFilter(f.data(), w, h);
      // After a first mismatch the comparison is skipped, but the filtering goes on beside the
      // selector thread.
      same = same && zctest::FirstDiff(first.data(), f.data(), f.size()) == -1;
    }
    // The join must come before the loop body ends, since the thread holds references to its
    // locals and destroying a joinable std::thread terminates the program.
    selector.join();
    EXPECT_TRUE(same) << fw;
  }
}

}  // namespace
