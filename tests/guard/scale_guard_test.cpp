// The scalers with sources and destinations sized exactly as their callers
// declare them, flush against protected pages.
#include <gtest/gtest.h>

#include "ZetConv2.h"
#include "guard/guard_page.h"
#include "scale/new_scale_kernels.h"
#include "scale/yv12_resampler_kernels.h"

namespace {

using zctest::GuardPage;

std::vector<zc::SimdLevel> ScaleLevels() { return zctest::TableLevels(zc::NewScaleKernelsFor, true); }

struct ScaleCase {
  uint32_t sw, sh, dw, dh;
};

// Up, down, equal, sizes that are not multiples of 4, 3 mod 4 enlarged,
// sizes that round to 0, tails of every vector step.
constexpr ScaleCase kScaleCases[] = {
    {4, 4, 4, 4},      {8, 8, 4, 4},     {4, 8, 8, 4},     {5, 7, 9, 11},    {7, 7, 15, 15},
    {11, 13, 23, 27},  {3, 3, 8, 8},     {8, 8, 3, 3},     {16, 2, 12, 2},   {33, 17, 9, 5},
    {19, 23, 67, 35},  {64, 48, 100, 75}, {100, 30, 31, 123}, {131, 6, 37, 43}, {12, 12, 68, 132},
    {176, 144, 352, 288}, {352, 288, 176, 144}};

// Scales one case twice with the same object, first from the source and then through the entry
// point for n bytes per pixel. A failed ASSERT leaves only this helper, so the caller's loops go
// on to the next case.
void RunScale(uint32_t n, zc::SimdLevel level, const ScaleCase& c, uint32_t pad, GuardPage& src,
              GuardPage& dst, uint32_t seed) {
  CNewScale s(zctest::WordForLevel(level));
  ASSERT_TRUE(s.Init(c.sw, c.sh, c.dw, c.dh, n));
  // Both sizes are cut to multiples of 4 and the buffers hold just that: 7 x 7 to 15 x 15 becomes
  // 4 x 4 to 12 x 12, and a side of 3 becomes 0.
  const size_t W = c.sw & ~3u, H = c.sh & ~3u, OW = c.dw & ~3u, OH = c.dh & ~3u;
  const size_t stride = n * W + pad;
  // The last row carries no padding, so a read past its pixels faults when the page follows. For
  // 11 x 13 with n = 3 and pad 5, W is 8, H is 12, the stride is 29 and the size 11 * 29 + 24 =
  // 343. The test for H = 0 keeps H - 1 from wrapping.
  const size_t srcBytes = H ? (H - 1) * stride + n * W : 0;
  const size_t dstBytes = OH * OW * n;
  ASSERT_TRUE(s.Scale(src.PlaceRandom(srcBytes, seed), static_cast<uint32_t>(stride),
                      dst.Place(dstBytes)));
  bool (CNewScale::*again)(uint8_t*) =
      n == 1 ? &CNewScale::ScaleI : n == 3 ? &CNewScale::ScaleIII : &CNewScale::ScaleIV;
  // This call gets no source, so it relies on state the object kept from Init and Scale and has to
  // follow them.
  EXPECT_TRUE((s.*again)(dst.Place(dstBytes)));
}

TEST(NewScaleGuard, EveryPassLevelStaysInsideSourceAndDestination) {
  for (GuardPage::Side side : zctest::kBothSides) {
    GuardPage src(352 * 288 * 4 + 64, side), dst(352 * 288 * 4, side);
    uint32_t seed = 1;
    for (uint32_t n : {1u, 3u, 4u})
      for (zc::SimdLevel level : ScaleLevels())
        for (const ScaleCase& c : kScaleCases)
          for (uint32_t pad : {0u, 5u}) {
            SCOPED_TRACE(::testing::Message() << "n " << n << " " << zc::SimdLevelName(level) << " " << c.sw
                                              << "x" << c.sh << " -> " << c.dw << "x" << c.dh
                                              << " pad " << pad << " " << zctest::SideName(side));
            RunScale(n, level, c, pad, src, dst, seed++);
          }
  }
}

// 80 x 60 -> 40 x 28 .. 31 with 1 byte per pixel: the box path writes
// min(30, declared height) rows of 40 bytes and nothing more.
TEST(NewScaleGuard, BoxPathWritesOnlyTheDeclaredRows) {
  for (GuardPage::Side side : zctest::kBothSides) {
    GuardPage src(80 * 60, side), dst(40 * 31, side);
    for (uint32_t dh = 28; dh <= 31; ++dh)
      for (zc::SimdLevel level : ScaleLevels()) {
        SCOPED_TRACE(::testing::Message() << "dh " << dh << " " << zc::SimdLevelName(level));
        CNewScale s(zctest::WordForLevel(level));
        ASSERT_TRUE(s.Init(80, 60, 40, dh, 1));
        // dh 29 gives 29 rows or 1160 bytes, while 30 and 31 both give 30 rows or 1200 bytes, so
        // with the page after the buffer a 31st row would fault.
        const size_t rows = dh < 30 ? dh : 30;
        EXPECT_TRUE(s.Scale(src.PlaceRandom(80 * 60, dh), 80, dst.Place(rows * 40)));
        EXPECT_TRUE(s.ScaleI(dst.Place(28 * 40)));  // the passes write the rounded 28 rows
      }
  }
}

// Planar 4:2:0 blocks through every resampler variant.
struct ResizeCase {
  int sw, sh, dw, dh;
};
constexpr ResizeCase kResizeCases[] = {
    {2, 2, 2, 2},    {2, 2, 4, 6},     {4, 2, 2, 4},      {6, 6, 2, 2},      {2, 8, 8, 2},
    {10, 14, 22, 6}, {34, 18, 66, 34}, {64, 48, 62, 46},  {66, 34, 18, 10},  {98, 6, 198, 14},
    {176, 144, 352, 288}, {352, 288, 176, 144}};

// One full plane plus two of half the width and height, the halves rounded down: 6 x 6 takes 36 +
// 2 * 9 = 54 bytes.
size_t BlockBytes(int w, int h) {
  return static_cast<size_t>(w) * h + 2 * static_cast<size_t>(w / 2) * (h / 2);
}

// The three planes lie in one block, so the pages watch only the block's outer ends; the borders
// between planes are left to the single-plane test below.
TEST(ResamplerGuard, EveryVariantStaysInsideItsBlocks) {
  for (GuardPage::Side side : zctest::kBothSides) {
    GuardPage src(BlockBytes(352, 288), side), dst(BlockBytes(352, 288), side);
    uint32_t seed = 1;
    for (uint32_t features : {0u, 1u, 8u, 15u}) {
      // One resampler serves all cases of a feature word, so anything it keeps from a large
      // picture meets the smaller ones that follow, and the other way round.
      CYV12Resampler r(features);
      for (const ResizeCase& c : kResizeCases) {
        SCOPED_TRACE(::testing::Message() << "features " << features << " " << c.sw << "x"
                                          << c.sh << " -> " << c.dw << "x" << c.dh << " "
                                          << zctest::SideName(side));
        EXPECT_TRUE(r.Resize(src.PlaceRandom(BlockBytes(c.sw, c.sh), seed++), c.sw, c.sh,
                             dst.Place(BlockBytes(c.dw, c.dh)), c.dw, c.dh));
      }
    }
  }
}

// Single planes of any size, below 3 x 3 included, through each plane
// function and each set of row kernels, the scratch sized exactly too.
TEST(ResamplerGuard, PlaneFunctionsAndRowKernelsStayInsideTheirPlanes) {
  struct Plane {
    const char* name;
    zc::ResamplePlaneFn fn;
  };
  std::vector<Plane> planes;
  for (const zc::ResampleKernels* k : zctest::LevelTables(zc::ResampleKernelsFor))
    planes.push_back({zc::SimdLevelName(k->level), k->plane});
  const ResizeCase cases[] = {{1, 1, 1, 1},   {1, 1, 3, 5},    {2, 1, 1, 2},   {3, 3, 7, 2},
                              {5, 9, 3, 3},   {2, 2, 1, 1},    {17, 3, 33, 65}, {37, 41, 19, 21},
                              {100, 3, 250, 7}, {7, 100, 2, 251}, {61, 29, 123, 59},
                              {129, 65, 64, 32}, {33, 33, 97, 31}};
  for (GuardPage::Side side : zctest::kBothSides) {
    // src and dst hold the greatest width times the greatest height of any case, 129 * 100 and 250
    // * 251, so a case may be added within those limits without resizing them.
    GuardPage src(129 * 100, side), dst(250 * 251, side), scratch(129 * 250, side);
    uint32_t seed = 1;
    for (const Plane& p : planes)
      for (const ResizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << p.name << " " << c.sw << "x" << c.sh << " -> "
                                          << c.dw << "x" << c.dh << " "
                                          << zctest::SideName(side));
        const uint8_t* s = src.PlaceRandom(static_cast<size_t>(c.sw) * c.sh, seed++);
        uint8_t* d = dst.Place(static_cast<size_t>(c.dw) * c.dh);
        // The scratch holds one row of destination width for each source row: 61 x 29 to 123 x 59
        // needs 29 * 123 = 3567 bytes.
        uint8_t* t = scratch.Place(static_cast<size_t>(c.sh) * c.dw);
        EXPECT_TRUE(p.fn(s, c.sw, c.sh, d, c.dw, c.dh, t));
      }
  }
}

// The format converter with its own frame layouts: 24-bit rows padded to a
// multiple of 4 bytes, 32-bit rows, planar blocks.
TEST(CovResizeGuard, FramesOfEveryFormat) {
  struct Case {
    int format, sw, sh, dw, dh;
  };
  const Case cases[] = {{0, 5, 7, 13, 9},   {0, 17, 9, 6, 5},    {0, 64, 48, 37, 101},
                        {1, 5, 7, 13, 9},   {1, 33, 19, 70, 10}, {1, 64, 48, 37, 101},
                        {9, 2, 2, 6, 4},    {9, 34, 18, 18, 34}, {9, 176, 144, 64, 48}};
  for (GuardPage::Side side : zctest::kBothSides) {
    GuardPage src(176 * 144 * 2, side), dst(176 * 144 * 2, side);
    uint32_t seed = 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "format " << c.format << " " << c.sw << "x" << c.sh
                                        << " -> " << c.dw << "x" << c.dh);
      size_t srcBytes, dstBytes;
      // Only the packed formats use the rounded output size: 37 x 101 is written as 36 x 100,
      // while planar blocks keep the declared size.
      const size_t sw = c.sw, sh = c.sh, ow = c.dw & ~3, oh = c.dh & ~3;
      if (c.format == 9) {
        srcBytes = BlockBytes(c.sw, c.sh);
        dstBytes = BlockBytes(c.dw, c.dh);
      } else {
        const size_t n = c.format == 0 ? 3 : 4;
        // Adding 1 before the multiplication rounds 3 * sw up to a multiple of 4: a width of 5
        // gives 18 / 4 * 4 = 16 bytes for 15 bytes of pixels.
        srcBytes = (c.format == 0 ? (sw + 1) * 3 / 4 * 4 : 4 * sw) * sh;
        dstBytes = ow * oh * n;
      }
      CCovRGBYV12Resize r;
      const _VIFHead in = {c.format, c.sw, c.sh}, out = {c.format, c.dw, c.dh};
      ASSERT_EQ(r.Init(&in, &out, 0), 1);
      EXPECT_EQ(r.Convert(src.PlaceRandom(srcBytes, seed++), dst.Place(dstBytes)), 1);
    }
  }
}

}  // namespace
