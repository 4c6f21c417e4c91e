/*
 * Checks the CNewScale scaler three ways: on small pictures whose output can be worked out by
 * hand, against a plain model written here, and kernel by kernel against the plain kernels. The
 * model gathers two taps per output line, first vertically and then horizontally, and its bytes
 * must equal the scaler's exactly, since the rounding is part of the contract. An object has to
 * pass Init before Scale works, and the direct passes ScaleI, ScaleIII and ScaleIV then replay
 * what the last Scale left inside it. Outputs mostly go to guarded buffers of the exact size, so a
 * write past the end shows up as well as a wrong byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "frame/cpu.h"
#include "scale/new_scale_kernels.h"
#include "support/guarded.h"
#include "support/levels.h"

namespace {

using zctest::FirstDiff;
using zctest::GuardedBuffer;

// Independent model of the scaler: taps gathered from the source with the
// edge rows and columns repeated, no padded copies and no transposition.
struct Tap {
  uint32_t p;
  // Weights of lines p and p + 1 in 64ths. Both are truncated, so they sum to 64 when the fraction
  // is a whole number of 64ths and to 63 otherwise.
  int a, b;
};

// The casts matter: the ratio is rounded to float once, the product is formed in double and
// rounded to float again, and another order could move a tap. For 16 -> 12 and i = 1 the position
// is 1.333, so p = 1, a = int(42.67) = 42 and b = int(21.33) = 21.
Tap ModelTap(uint32_t i, uint32_t srcSize, uint32_t dstSize) {
  const float ratio = static_cast<float>(static_cast<double>(srcSize) / dstSize);
  const float pos = static_cast<float>(static_cast<double>(i) * ratio);
  const uint32_t p = static_cast<uint32_t>(pos);
  const float fr = pos - static_cast<float>(p);
  return {p, static_cast<int>(64.0f - 64.0f * fr), static_cast<int>(64.0f * fr)};
}

// Padded line l holds source line l - 1 with the edges repeated; nothing
// (zeros) when the rounded size is 0.
long EdgeIndex(long l, long size) {
  // An empty source has no edge to repeat, so -1 tells ModelScale to blend zeros instead of
  // indexing the picture.
  if (size == 0) return -1;
  long r = l - 1;
  if (r < 0) r = 0;
  if (r > size - 1) r = size - 1;
  return r;
}

// Returns tightly packed rows of the rounded output size. The vertical pass has to come first,
// because each pass truncates to bytes and swapping them could change the result.
std::vector<uint8_t> ModelScale(const uint8_t* src, size_t stride, uint32_t sw, uint32_t sh,
                                uint32_t dw, uint32_t dh, uint32_t n) {
  // Sizes are rounded down to multiples of 4: 10 becomes 8, 7 becomes 4 and 3 becomes 0, which
  // leaves an empty side.
  const uint32_t W = sw & ~3u, H = sh & ~3u, OW = dw & ~3u, OH = dh & ~3u;
  if (stride < size_t{n} * W) stride = size_t{n} * W;
  // The intermediate picture already has the output height but still the source width, one byte
  // per channel.
  std::vector<uint8_t> vert(size_t{OH} * W * n), out(size_t{OH} * OW * n);
  for (uint32_t i = 0; i < OH; ++i) {
    // The ratio comes from the sizes as given, not the rounded ones: 10 -> 6 steps by 1.667,
    // although only 8 source lines and 4 output lines take part.
    const Tap t = ModelTap(i, sh, dh);
    const long r0 = EdgeIndex(t.p, H), r1 = EdgeIndex(t.p + 1, H);
    for (uint32_t c = 0; c < W * n; ++c) {
      const int v0 = r0 < 0 ? 0 : src[r0 * stride + c];
      const int v1 = r1 < 0 ? 0 : src[r1 * stride + c];
      // The shift drops the fraction, so weights summing to 63 darken even a flat area: 255 * 63
      // >> 6 = 251.
      vert[size_t{i} * W * n + c] = static_cast<uint8_t>((v0 * t.a + v1 * t.b) >> 6);
    }
  }
  for (uint32_t j = 0; j < OW; ++j) {
    // When dw is 0 the loop body never runs, so ModelTap does not divide by zero.
    const Tap t = ModelTap(j, sw, dw);
    const long c0 = EdgeIndex(t.p, W), c1 = EdgeIndex(t.p + 1, W);
    for (uint32_t i = 0; i < OH; ++i)
      for (uint32_t k = 0; k < n; ++k) {
        // The horizontal pass reads the vertically blended row, so a pixel can lose a step in each
        // direction.
        const uint8_t* row = vert.data() + size_t{i} * W * n;
        const int v0 = c0 < 0 ? 0 : row[c0 * n + k];
        const int v1 = c1 < 0 ? 0 : row[c1 * n + k];
        out[(size_t{i} * OW + j) * n + k] = static_cast<uint8_t>((v0 * t.a + v1 * t.b) >> 6);
      }
  }
  return out;
}

// Each value names its origin, 10 * row + column, so 53 in an output can only be row 5, column 3.
// The largest value, 77, fits a byte.
std::vector<uint8_t> Ramp8x8() {
  std::vector<uint8_t> s(64);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) s[r * 8 + c] = static_cast<uint8_t>(10 * r + c);
  return s;
}

// At equal size tap i is line i with weights (64, 0), and padded line i is source line i - 1. The
// first row and column therefore appear twice and the last ones drop out.
TEST(NewScaleExamples, EqualSizeShiftsByOnePixel) {
  const std::vector<uint8_t> src = Ramp8x8();
  CNewScale s;
  ASSERT_TRUE(s.Init(8, 8, 8, 8, 1));
  GuardedBuffer dst(64);
  ASSERT_TRUE(s.Scale(src.data(), 8, dst.data()));
  EXPECT_TRUE(dst.GuardsIntact());
  const uint8_t row0[8] = {0, 0, 1, 2, 3, 4, 5, 6};
  const uint8_t row2[8] = {10, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(0, std::memcmp(dst.data(), row0, 8));
  EXPECT_EQ(0, std::memcmp(dst.data() + 8, row0, 8));
  EXPECT_EQ(0, std::memcmp(dst.data() + 16, row2, 8));
  EXPECT_EQ(66, dst.data()[63]);  // row 7 = source row 6, column 7 = source column 6
}

TEST(NewScaleExamples, HalvingPicksRowsAndColumns) {
  const std::vector<uint8_t> src = Ramp8x8();
  CNewScale s;
  ASSERT_TRUE(s.Init(8, 8, 4, 4, 1));
  GuardedBuffer dst(16);
  ASSERT_TRUE(s.Scale(src.data(), 8, dst.data()));
  const uint8_t want[16] = {0, 1, 3, 5, 10, 11, 13, 15, 30, 31, 33, 35, 50, 51, 53, 55};
  EXPECT_EQ(0, std::memcmp(dst.data(), want, 16));
  EXPECT_TRUE(dst.GuardsIntact());
}

// The ratio 4 / 3 returns to a whole position every third pixel, so the weights cycle through (64,
// 0), (42, 21) and (21, 42). Only the first set keeps 255.
TEST(NewScaleExamples, FlatPictureLosesAStepWhereWeightsSumTo63) {
  std::vector<uint8_t> src(16 * 16, 255);
  CNewScale s;
  ASSERT_TRUE(s.Init(16, 16, 12, 12, 1));
  GuardedBuffer dst(144);
  ASSERT_TRUE(s.Scale(src.data(), 16, dst.data()));
  const uint8_t row0[12] = {255, 251, 251, 255, 251, 251, 255, 251, 251, 255, 251, 251};
  EXPECT_EQ(0, std::memcmp(dst.data(), row0, 12));
  // Row 1 is blended with weights (42, 21) vertically as well.
  EXPECT_EQ(251, dst.data()[12]);
  EXPECT_EQ(247, dst.data()[13]);  // (251 * 42 + 251 * 21) >> 6
  EXPECT_TRUE(dst.GuardsIntact());
}

// Pins the tap function itself to written-out values, so an error shared by the model and the
// scaler would still show.
TEST(NewScaleTables, TapsAndWeights) {
  struct Case {
    uint32_t src, dst;
    std::vector<uint32_t> pos;
    // Entries 2 * i and 2 * i + 1 are the weights for pos[i] and the line after it.
    std::vector<uint16_t> w;  // pairs
  };
  // A case may list fewer taps than dst. For 16 -> 12 the weights repeat from i = 3 with positions
  // 4 higher, so six entries cover two cycles.
  const Case cases[] = {
      {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}, {64, 0, 32, 32, 64, 0, 32, 32, 64, 0, 32, 32, 64, 0, 32, 32}},
      {16, 12, {0, 1, 2, 4, 5, 6}, {64, 0, 42, 21, 21, 42, 64, 0, 42, 21, 21, 42}},
      {8, 4, {0, 2, 4, 6}, {64, 0, 64, 0, 64, 0, 64, 0}},
      {8, 6, {0, 1, 2, 4}, {64, 0, 42, 21, 21, 42, 64, 0}},
      {2, 4, {0, 0, 1, 1}, {64, 0, 32, 32, 64, 0, 32, 32}},
  };
  for (const Case& c : cases) {
    // Rounded to float just as in ModelTap; passing a double quotient would test other positions
    // than the scaler uses.
    const float ratio = static_cast<float>(static_cast<double>(c.src) / c.dst);
    for (size_t i = 0; i < c.pos.size(); ++i) {
      uint16_t w0 = 0, w1 = 0;
      EXPECT_EQ(c.pos[i], zc::NewScaleTap(static_cast<uint32_t>(i), ratio, &w0, &w1))
          << c.src << "->" << c.dst << " i=" << i;
      EXPECT_EQ(c.w[2 * i], w0) << c.src << "->" << c.dst << " i=" << i;
      EXPECT_EQ(c.w[2 * i + 1], w1) << c.src << "->" << c.dst << " i=" << i;
    }
  }
}

// The expected values fit a cubic scaled by 64: 1 - 2x^2 + |x|^3 up to |x| = 1, then 4 - 8|x| +
// 5x^2 - |x|^3 up to 2, and 0 beyond. At 0.5 that is 0.625 * 64 = 40, at 1.25 it is -0.140625 * 64
// = -9. NaN must give the same 64 as 0.
TEST(NewScaleTables, Sinxx) {
  const struct {
    float x;
    int16_t want;
  } cases[] = {{0.0f, 64}, {0.5f, 40}, {-0.5f, 40}, {1.0f, 0}, {1.5f, -8}, {-1.5f, -8},
               {2.0f, 0},  {3.0f, 0},  {0.25f, 57}, {1.25f, -9}, {__builtin_nanf(""), 64}};
  for (const auto& c : cases) EXPECT_EQ(c.want, zc::NewScaleSinxx(c.x)) << c.x;
}

// Only the low three bits of the pixel size count, so 9 acts as 1 and 12 as 4, while 0, 2, 5, 6
// and 7 are refused.
TEST(NewScaleInit, BytesPerPixel) {
  const struct {
    uint32_t bpp;
    bool ok;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, true},  {4, true},
               {5, false}, {6, false}, {7, false}, {9, true}, {12, true}};
  for (const auto& c : cases) {
    CNewScale s;
    EXPECT_EQ(c.ok, s.Init(8, 8, 8, 8, c.bpp)) << c.bpp;
    // Flat and large enough for four bytes per pixel. At equal size every weight pair is (64, 0),
    // so the value 7 comes through unchanged.
    std::vector<uint8_t> src(8 * 8 * 4, 7);
    GuardedBuffer dst(8 * 8 * 4, 0, 0x11);
    // Scale must give the same answer as Init did. The stride of 32 covers a row at each accepted
    // pixel size, so it is never widened.
    EXPECT_EQ(c.ok, s.Scale(src.data(), 32, dst.data())) << c.bpp;
    if (!c.ok) {
      for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(0x11, dst.data()[i]) << c.bpp;
    }
    // The size the scaler really works with, which decides how many bytes may have been written.
    const uint32_t n = c.bpp & 7;
    if (c.ok) {
      // Written exactly 8 x 8 x n bytes.
      EXPECT_EQ(7, dst.data()[8 * 8 * n - 1]);
      // With n = 4 the output fills the buffer completely, so there is no byte after it to look at
      // and the guards do that work.
      if (n < 4) {
        EXPECT_EQ(0x11, dst.data()[8 * 8 * n]);
      }
    }
    EXPECT_TRUE(dst.GuardsIntact());
  }
}

// Every refused call must return false and leave the destination alone, so the fill value is
// checked once at the end for all of them.
TEST(NewScaleInit, FailurePathsWriteNothing) {
  std::vector<uint8_t> src(64, 1);
  GuardedBuffer dst(64, 0, 0x33);
  CNewScale s;
  EXPECT_FALSE(s.Scale(src.data(), 8, dst.data()));  // never set up
  EXPECT_FALSE(s.ScaleI(dst.data()));
  ASSERT_TRUE(s.Init(8, 8, 8, 8, 1));
  EXPECT_FALSE(s.Scale(nullptr, 8, dst.data()));
  EXPECT_FALSE(s.Scale(src.data(), 8, nullptr));
  // The set-up is for one byte per pixel, and the four-byte pass would write four times as much as
  // the caller provided.
  EXPECT_FALSE(s.ScaleIV(dst.data()));  // pass of another pixel size
  s.UnInit();
  EXPECT_FALSE(s.Scale(src.data(), 8, dst.data()));
  s.UnInit();  // harmless twice
  // A refused Init must not leave the object usable, so the Scale after it has to fail as well.
  EXPECT_FALSE(s.Init(8, 8, 8, 8, 2));
  EXPECT_FALSE(s.Scale(src.data(), 8, dst.data()));
  for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(0x33, dst.data()[i]);
  EXPECT_TRUE(dst.GuardsIntact());
}

// The byte counts of these sizes do not fit in 32 bits. Init has to refuse them instead of
// allocating a wrapped, far smaller amount, and Scale must refuse afterwards.
TEST(NewScaleInit, OverflowingSizesAreRefused) {
  CNewScale s;
  EXPECT_FALSE(s.Init(0xFFFFFFFFu, 0xFFFFFFFFu, 8, 8, 4));
  EXPECT_FALSE(s.Init(0xFFFFFFF0u, 0x7FFFFFF0u, 8, 8, 3));
  std::vector<uint8_t> src(256);
  uint8_t dst[16];
  EXPECT_FALSE(s.Scale(src.data(), 32, dst));
}

// Each Init changes the sizes and pixel size together, so tables or buffers left over from an
// earlier one would spoil the final comparison.
TEST(NewScaleInit, ReInitFollowsNewSizes) {
  std::vector<uint8_t> src(32 * 24 * 4);
  zctest::FillRandom(src.data(), src.size(), 5);
  CNewScale s;
  ASSERT_TRUE(s.Init(16, 16, 8, 8, 4));
  s.UnInit();
  ASSERT_TRUE(s.Init(32, 24, 20, 12, 3));
  // A second Init without UnInit replaces the set-up too.
  ASSERT_TRUE(s.Init(32, 24, 44, 36, 4));
  GuardedBuffer dst(44 * 36 * 4);
  ASSERT_TRUE(s.Scale(src.data(), 128, dst.data()));
  const std::vector<uint8_t> want = ModelScale(src.data(), 128, 32, 24, 44, 36, 4);
  // FirstDiff gives the index of the first differing byte, and -1 means that the buffers are
  // equal.
  EXPECT_EQ(-1, FirstDiff(want.data(), dst.data(), want.size()));
  EXPECT_TRUE(dst.GuardsIntact());

  // The cast makes this a move. The set-up goes over to the new object, and the old one must
  // refuse to scale instead of using buffers it no longer owns.
  CNewScale moved(static_cast<CNewScale&&>(s));
  GuardedBuffer dst2(44 * 36 * 4);
  EXPECT_FALSE(s.Scale(src.data(), 128, dst2.data()));
  ASSERT_TRUE(moved.Scale(src.data(), 128, dst2.data()));
  EXPECT_EQ(-1, FirstDiff(want.data(), dst2.data(), want.size()));
}

TEST(NewScaleStride, ReadsRoundedRowsAtTheStride) {
  // 10 x 10 at stride 40, n = 4: 8 rows of 32 bytes are read, 4 rows of 16 written.
  std::vector<uint8_t> src(10 * 40);
  zctest::FillRandom(src.data(), src.size(), 11);
  std::vector<uint8_t> poisoned = src;
  // Rows 8 and 9 and bytes 32 to 39 of each row lie outside the rounded 8 x 8 picture. Equal
  // outputs from both sources show that these bytes have no influence.
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 40; ++c)
      if (r >= 8 || c >= 32) poisoned[r * 40 + c] = 0xEE;
  CNewScale s;
  ASSERT_TRUE(s.Init(10, 10, 6, 6, 4));
  GuardedBuffer a(64), b(64);
  ASSERT_TRUE(s.Scale(src.data(), 40, a.data()));
  ASSERT_TRUE(s.Scale(poisoned.data(), 40, b.data()));
  EXPECT_EQ(-1, FirstDiff(a.data(), b.data(), 64));
  const std::vector<uint8_t> want = ModelScale(src.data(), 40, 10, 10, 6, 6, 4);
  EXPECT_EQ(-1, FirstDiff(want.data(), a.data(), 64));
  EXPECT_TRUE(a.GuardsIntact());

  // A stride below the row length is taken as contiguous rows.
  std::vector<uint8_t> packed(8 * 32);
  for (int r = 0; r < 8; ++r) std::memcpy(&packed[r * 32], &src[r * 40], 32);
  GuardedBuffer c(64);
  // The stride of 3 is below the row length of 32, so the rows are read every 32 bytes and the
  // result must equal that of the padded source.
  ASSERT_TRUE(s.Scale(packed.data(), 3, c.data()));
  EXPECT_EQ(-1, FirstDiff(a.data(), c.data(), 64));
}

// ScaleIII takes no source, so it can only reproduce the output from what the last Scale kept in
// the object.
TEST(NewScaleStride, DirectPassRepeatsLastScale) {
  std::vector<uint8_t> src(24 * 20 * 3);
  zctest::FillRandom(src.data(), src.size(), 3);
  CNewScale s;
  ASSERT_TRUE(s.Init(24, 20, 16, 28, 3));
  GuardedBuffer a(16 * 28 * 3), b(16 * 28 * 3);
  ASSERT_TRUE(s.Scale(src.data(), 72, a.data()));
  ASSERT_TRUE(s.ScaleIII(b.data()));
  EXPECT_EQ(-1, FirstDiff(a.data(), b.data(), a.size()));
}

// The box path: n = 1, 80 x 60 -> 40 x 28 (rounded), stride at most 80.
TEST(NewScaleBox, HalvesAn80x60Plane) {
  std::vector<uint8_t> src(80 * 60);
  zctest::FillRandom(src.data(), src.size(), 21);
  // All four heights round down to 28, yet the box path writes min(dh, 30) rows. The destination
  // therefore needs up to 30 * 40 = 1200 bytes, not 1120.
  for (uint32_t dh : {28u, 29u, 30u, 31u}) {
    const uint32_t rows = dh < 30 ? dh : 30;
    CNewScale s;
    ASSERT_TRUE(s.Init(80, 60, 40, dh, 1));
    GuardedBuffer dst(40 * rows);
    ASSERT_TRUE(s.Scale(src.data(), 80, dst.data()));
    std::string where;
    EXPECT_TRUE(dst.GuardsIntact(&where)) << dh << ": " << where;
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < 40; ++c) {
        // One output row covers two source rows of 80 bytes. For r = 1 and c = 2 the four pixels
        // are at 164, 165, 244 and 245, and their sum is shifted down without rounding.
        const uint8_t* q = &src[160 * r + 2 * c];
        ASSERT_EQ((q[0] + q[1] + q[80] + q[81]) >> 2, dst.data()[40 * r + c]) << dh << " " << r;
      }
  }
  // Stride 81 takes the general path: 28 rows of the two-tap filter.
  std::vector<uint8_t> wide(81 * 60);
  for (int r = 0; r < 60; ++r) std::memcpy(&wide[r * 81], &src[r * 80], 80);
  CNewScale s;
  ASSERT_TRUE(s.Init(80, 60, 40, 30, 1));
  GuardedBuffer dst(40 * 28);
  ASSERT_TRUE(s.Scale(wide.data(), 81, dst.data()));
  EXPECT_TRUE(dst.GuardsIntact());
  // The model can read the original plane at stride 80, since the extra byte at the end of each
  // wide row is not part of the picture.
  const std::vector<uint8_t> want = ModelScale(src.data(), 80, 80, 60, 40, 30, 1);
  EXPECT_EQ(-1, FirstDiff(want.data(), dst.data(), want.size()));
}

// The whole scaler at every processor level against the model, with the
// destination sized exactly.
TEST(NewScaleModel, ManySizePairsAtEveryLevel) {
  struct Pair {
    uint32_t sw, sh, dw, dh;
  };
  // Sizes below 4 round to 0: an empty source must give zeros, and an empty output must leave even
  // the guards next to it untouched. The 80 x 60 halving is left out because the model does not
  // describe the box path.
  const Pair pairs[] = {
      {8, 8, 8, 8},     {16, 16, 12, 12}, {4, 4, 8, 8},       {7, 7, 13, 13},   {11, 7, 29, 31},
      {3, 3, 8, 8},     {2, 9, 8, 5},     {1, 1, 4, 4},       {12, 12, 3, 3},   {64, 48, 16, 12},
      {23, 19, 100, 71}, {100, 71, 23, 19}, {176, 144, 352, 288}, {352, 288, 176, 144},
      {67, 35, 67, 35}, {4, 40, 40, 4},   {0, 8, 8, 8},       {8, 8, 0, 8},     {19, 15, 64, 64},
      {80, 64, 40, 30}, {40, 30, 80, 60}, {130, 66, 36, 100},
      // Row form of n = 1 (source width >= 32, ratios up to 2): the last
      // columns reaching line W + 3, a reduction with a partial last step.
      {99, 37, 250, 80}, {300, 40, 170, 44},
      // Whole-number ratios: every weight (64, 0), one source pixel each.
      {130, 66, 65, 33}, {200, 44, 100, 22}, {96, 40, 32, 20}, {44, 36, 44, 36}, {64, 48, 32, 16},
      {4, 4, 4, 4}, {8, 12, 4, 4},
  };
  uint32_t seed = 100;
  for (const Pair& p : pairs) {
    for (uint32_t n : {1u, 3u, 4u}) {
      for (uint32_t pad : {0u, 13u}) {
        const size_t stride = size_t{n} * p.sw + pad;
        // The extra byte keeps the vector from being empty when the width and padding are 0. Its
        // data pointer could otherwise be null, which Scale refuses.
        std::vector<uint8_t> src(stride * p.sh + 1);
        zctest::FillRandom(src.data(), src.size(), ++seed);
        const std::vector<uint8_t> want = ModelScale(src.data(), stride, p.sw, p.sh, p.dw, p.dh, n);
        for (const zc::SimdLevel sl : zctest::TableLevels(zc::NewScaleKernelsFor, true)) {
          const char* level = zc::SimdLevelName(sl);
          CNewScale s(zctest::WordForLevel(sl));
          ASSERT_TRUE(s.Init(p.sw, p.sh, p.dw, p.dh, n));
          // The offset changes with the seed, so vector stores meet destinations of differing
          // alignment.
          GuardedBuffer dst(want.size(), seed % 7, 0x5A);
          ASSERT_TRUE(s.Scale(src.data(), static_cast<uint32_t>(stride), dst.data()));
          std::string where;
          EXPECT_TRUE(dst.GuardsIntact(&where)) << p.sw << "x" << p.sh << "->" << p.dw << "x"
                                                << p.dh << " n=" << n << " level " << level << ": "
                                                << where;
          EXPECT_EQ(-1, FirstDiff(want.data(), dst.data(), want.size()))
              << p.sw << "x" << p.sh << "->" << p.dw << "x" << p.dh << " n=" << n << " pad=" << pad
              << " level " << level;
        }
      }
    }
  }
}

// Whole-number ratios gather from the caller's rows and keep the result for
// the direct passes: those repeat it, and give zeros before the first Scale.
TEST(NewScaleModel, PointSampledSizesKeepTheirResult) {
  struct Case {
    uint32_t sw, sh, dw, dh, n;
    bool point;
  };
  const Case cases[] = {
      {1280, 720, 640, 360, 4, true}, {96, 40, 32, 20, 3, true}, {64, 64, 64, 64, 1, true},
      {80, 60, 40, 30, 1, true},  // the 80 x 60 halving: box output, passes kept
      {24, 20, 16, 28, 3, false}, {80, 60, 40, 29, 1, false}, {3, 3, 3, 3, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + "->" + std::to_string(c.dw) +
                 "x" + std::to_string(c.dh) + " n=" + std::to_string(c.n));
    const size_t stride = size_t{c.n} * c.sw;
    std::vector<uint8_t> src(stride * c.sh);
    zctest::FillRandom(src.data(), src.size(), c.sw + c.dh);
    const std::vector<uint8_t> want = ModelScale(src.data(), stride, c.sw, c.sh, c.dw, c.dh, c.n);
    CNewScale s;
    ASSERT_TRUE(s.Init(c.sw, c.sh, c.dw, c.dh, c.n));
    // The direct pass has to match the pixel size given to Init, because a pass of another size
    // returns false.
    bool (CNewScale::*direct)(uint8_t*) =
        c.n == 1 ? &CNewScale::ScaleI : c.n == 3 ? &CNewScale::ScaleIII : &CNewScale::ScaleIV;
    // Filled with 0x77 so that the zeros found below must have been written by the pass and were
    // not there before.
    GuardedBuffer before(want.size(), 0, 0x77);
    ASSERT_TRUE((s.*direct)(before.data()));
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(0, before.data()[i]) << i;
    // The box path can write more rows than the rounded height: 30 for dh = 30 and 29 for dh = 29,
    // while the model has 28.
    const bool box = c.n == 1 && c.sw == 80 && c.sh == 60 && c.dw == 40;  // writes min(30, dh) rows
    GuardedBuffer dst(box ? 40 * std::min(30u, c.dh) : want.size());
    ASSERT_TRUE(s.Scale(src.data(), static_cast<uint32_t>(stride), dst.data()));
    std::fill(src.begin(), src.end(), 0xEE);  // the direct pass must not need the source
    GuardedBuffer again(want.size(), 3);
    ASSERT_TRUE((s.*direct)(again.data()));
    EXPECT_TRUE(dst.GuardsIntact());
    EXPECT_TRUE(again.GuardsIntact());
    // This holds for the box sizes too: the object keeps the two-tap picture, not the box average
    // that Scale delivered.
    EXPECT_EQ(-1, FirstDiff(want.data(), again.data(), want.size()));
    if (!box) {
      EXPECT_EQ(-1, FirstDiff(want.data(), dst.data(), want.size()));
    }
  }
}

// A ratio of 1.5 makes the weights alternate between (64, 0) and (32, 32) in both directions, on a
// picture of realistic size.
TEST(NewScaleModel, FullHdToHd) {
  const uint32_t sw = 1920, sh = 1080, dw = 1280, dh = 720;
  std::vector<uint8_t> src(size_t{sw} * sh * 4);
  zctest::FillRandom(src.data(), src.size(), 77);
  const std::vector<uint8_t> want = ModelScale(src.data(), sw * 4, sw, sh, dw, dh, 4);
  CNewScale s;
  ASSERT_TRUE(s.Init(sw, sh, dw, dh, 4));
  GuardedBuffer dst(want.size());
  ASSERT_TRUE(s.Scale(src.data(), sw * 4, dst.data()));
  EXPECT_TRUE(dst.GuardsIntact());
  EXPECT_EQ(-1, FirstDiff(want.data(), dst.data(), want.size()));
}

// Every variant of the pass against the plain one on random lines and real
// tap tables, odd counts and pixel runs, unaligned and padded outputs.
TEST(NewScaleKernels, VariantsMatchPlain) {
  uint32_t seed = 1;
  for (uint32_t n : {1u, 3u, 4u}) {
    const zc::NewScalePassFn plain = zc::NewScalePassFor(zc::SimdLevel::kPlain, n);
    for (const zc::SimdLevel level : zctest::TableLevels(zc::NewScaleKernelsFor)) {
      const zc::NewScalePassFn fn = zc::NewScalePassFor(level, n);
      ASSERT_NE(nullptr, fn);
      ASSERT_NE(plain, fn);
      for (uint32_t count : {1u, 3u, 4u, 5u, 8u, 12u, 15u, 16u, 17u, 33u, 40u}) {
        for (uint32_t pixels : {1u, 2u, 4u, 7u, 8u, 15u, 16u, 17u, 31u, 36u, 65u}) {
          for (uint32_t extra : {0u, 5u}) {
            // Fewer lines than the larger ratios reach, which is why the positions are wrapped
            // below.
            const uint32_t srcLines = 2 * count + 3;
            const size_t lineBytes = size_t{n} * pixels + extra;
            std::vector<uint8_t> lines(srcLines * lineBytes + 16);
            zctest::FillRandom(lines.data(), lines.size(), ++seed);
            const uint8_t* base = lines.data() + seed % 16;
            // Taps of a real table, stretched or squeezed at random.
            const float ratio = static_cast<float>(1 + seed % 7) / 3.0f;
            std::vector<uint32_t> pos(count);
            std::vector<uint16_t> w(2 * count);
            for (uint32_t o = 0; o < count; ++o) {
              const uint64_t p = zc::NewScaleTap(o, ratio, &w[2 * o], &w[2 * o + 1]);
              // The pass also reads line p + 1, so p may be at most srcLines - 2. For count = 1
              // there are 5 lines and p stays within 0 to 3.
              pos[o] = static_cast<uint32_t>(p % (srcLines - 1));
            }
            // The pass turns the picture: each source column becomes an output line of `count`
            // pixels.
            const size_t outStride = size_t{n} * count + extra;
            // The last line has no gap after it, so the guard starts right behind its final pixel.
            const size_t outSize = (pixels - 1) * outStride + size_t{n} * count;
            // Both buffers have the same fill, so the comparison covers the gaps between lines too
            // and a store spilling into one is noticed.
            GuardedBuffer want(outSize, 0, 0x3C), got(outSize, seed % 16, 0x3C);
            plain(base, lineBytes, pos.data(), w.data(), count, pixels, want.data(), outStride);
            fn(base, lineBytes, pos.data(), w.data(), count, pixels, got.data(), outStride);
            std::string where;
            ASSERT_TRUE(got.GuardsIntact(&where)) << "level " << zc::SimdLevelName(level) << " n=" << n << ": " << where;
            ASSERT_EQ(-1, FirstDiff(want.data(), got.data(), outSize))
                << "level " << zc::SimdLevelName(level) << " n=" << n << " count=" << count << " pixels=" << pixels
                << " extra=" << extra;
          }
        }
      }
    }
  }
}

// The point-sampling variants (step 1 and 2) against the plain gather, with
// rows that end where their allocation ends and unaligned, guarded outputs.
TEST(NewScaleKernels, PointVariantsMatchPlainGather) {
  uint32_t seed = 500;
  for (uint32_t n : {1u, 3u, 4u}) {
    for (uint32_t step : {1u, 2u}) {
      // Step 0 asks for the general gather, which follows the position table and so serves as
      // reference for both fixed steps.
      const zc::NewScalePointFn plain = zc::NewScalePointFor(zc::SimdLevel::kPlain, n, 0);
      for (const zc::SimdLevel level : zctest::TableLevels(zc::NewScaleKernelsFor)) {
        const zc::NewScalePointFn fn = zc::NewScalePointFor(level, n, step);
        ASSERT_NE(nullptr, fn);
        // For three-byte pixels a level may share the plain gather; for one and four bytes it must
        // bring its own function.
        if (n != 3) {
          ASSERT_NE(plain, fn);
        }
        for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u,
                               65u, 100u, 128u, 129u, 200u, 320u}) {
          for (uint32_t slack : {0u, 1u, 2u, 7u}) {
            // Positions are in padded numbering, so position p reads pixel p - 1. With step 2 and
            // count 3 they are 0, 2 and 4, and 4 pixels are enough. A single output pixel still
            // needs one.
            const uint32_t width = std::max(1u, step * (count - 1)) + slack;
            // The row starts at an odd offset and ends where its allocation ends.
            const size_t skew = seed % 7;
            std::vector<uint8_t> block(skew + size_t{n} * width);
            zctest::FillRandom(block.data(), block.size(), ++seed);
            const uint8_t* const rowStart = block.data() + skew;
            std::vector<uint32_t> pos(count);
            for (uint32_t j = 0; j < count; ++j) pos[j] = step * j;
            const size_t bytes = size_t{n} * count;
            // Each call delivers the row twice, to the caller and to the copy kept for the direct
            // passes, and both must hold the same bytes.
            GuardedBuffer want(bytes, 0, 0x3C), got(bytes, seed % 16, 0x3C),
                keep(bytes, (seed + 5) % 16, 0x3C), keptPlain(bytes, 0, 0x3C);
            plain(rowStart, width, pos.data(), count, want.data(), keptPlain.data());
            fn(rowStart, width, pos.data(), count, got.data(), keep.data());
            std::string where;
            ASSERT_TRUE(got.GuardsIntact(&where)) << where;
            ASSERT_TRUE(keep.GuardsIntact(&where)) << where;
            ASSERT_EQ(-1, FirstDiff(want.data(), keptPlain.data(), bytes));
            ASSERT_EQ(-1, FirstDiff(want.data(), got.data(), bytes))
                << "level " << zc::SimdLevelName(level) << " n=" << n << " step " << step << " count " << count
                << " width " << width;
            ASSERT_EQ(-1, FirstDiff(want.data(), keep.data(), bytes));
            GuardedBuffer alone(bytes, 1, 0x3C);
            // The kept copy is optional: with a null pointer the delivered row must be the same.
            fn(rowStart, width, pos.data(), count, alone.data(), nullptr);
            ASSERT_EQ(-1, FirstDiff(want.data(), alone.data(), bytes));
          }
        }
      }
    }
  }
}

// The scaler's level: vector passes need the word's SSE2 bit; the level bits cap them.
TEST(NewScaleKernels, LevelFromTheFeatureWord) {
  using zc::SimdLevel;
  const SimdLevel best = zc::BestSimdLevel();
  EXPECT_EQ(zc::VectorLevelFor(0), SimdLevel::kPlain);
  // The word 7 lacks just the bit of value 8, which 15 adds, so the lower bits alone must not turn
  // on the vector passes.
  EXPECT_EQ(zc::VectorLevelFor(7), SimdLevel::kPlain);
  EXPECT_EQ(zc::VectorLevelFor(15), best);
  EXPECT_EQ(zc::VectorLevelFor(15 | E_CpuLevel_Plain), SimdLevel::kPlain);
  // A cap can only lower the level, hence the minimum: on a weaker processor the best level stays
  // in force.
  EXPECT_EQ(zc::VectorLevelFor(15 | E_CpuLevel_128), zc::MinLevel(best, SimdLevel::kSsse3));
  EXPECT_EQ(zc::VectorLevelFor(15 | E_CpuLevel_256), zc::MinLevel(best, SimdLevel::kAvx2));
  EXPECT_EQ(zc::NewScalePassFor(SimdLevel::kPlain, 1), &zc::NewScalePass1_C);
#ifdef ZC_HAVE_SIMD
  // There is no separate set at this level, so the lookup falls back to the next lower one.
  EXPECT_EQ(zc::NewScaleKernelsFor(SimdLevel::kSsse3).level, SimdLevel::kSse2);
  EXPECT_EQ(zc::NewScalePassFor(SimdLevel::kSse2, 4), ZC_NEON_OR(&zc::NewScalePass4_NEON, &zc::NewScalePass4_SSE2));
  EXPECT_EQ(zc::NewScalePassFor(SimdLevel::kAvx2, 3), &zc::NewScalePass3_AVX2);
#endif
  // Two-byte pixels have no pass, and the lookup says so with null instead of returning a
  // neighbouring size.
  EXPECT_EQ(nullptr, zc::NewScalePassFor(SimdLevel::kPlain, 2));
}

#ifdef ZC_HAVE_NEON
// On arm64 the processor's passes, which the differential tests above compare
// with the plain ones, are the native ones.
TEST(NewScaleKernels, NativePassesOnArm64) {
  const zc::SimdLevel best = zc::BestSimdLevel();
  EXPECT_EQ(zc::NewScalePassFor(best, 1), &zc::NewScalePass1_NEON);
  EXPECT_EQ(zc::NewScalePassFor(best, 3), &zc::NewScalePass3_NEON);
  EXPECT_EQ(zc::NewScalePassFor(best, 4), &zc::NewScalePass4_NEON);
  // The level derived from the processor's own feature word must lead to the same pass as the best
  // level.
  EXPECT_EQ(zc::NewScalePassFor(zc::VectorLevelFor(GetCpuFeatures()), 3), &zc::NewScalePass3_NEON);
}
#endif

}  // namespace
