/*
 * Checks CCovRGBYV12Resize, which resizes frames: packed formats 0 and 1 go through CNewScale,
 * planar format 9 gives the result of CYV12Resampler. Init reads the two frame records and must
 * succeed before Convert does any work. The tests run the underlying scaler directly on the same
 * input and demand identical bytes, so they judge routing, strides, refusals and what survives a
 * repeated Init or a move, not the scaling itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ZetConv2.h"
#include "support/guarded.h"

namespace {

using zctest::FillRandom;
using zctest::FirstDiff;
using zctest::GuardedBuffer;

_VIFHead Head(int32_t format, int32_t w, int32_t h) { return _VIFHead{format, w, h}; }

// Rounds 3 * w up to a multiple of 4 by integer steps from left to right: w = 161 gives 486 / 4 *
// 4 = 484 and w = 160 gives 483 / 4 * 4 = 480. Rows of 4-byte pixels need no padding.
size_t PackedStride(int bpp, int w) { return bpp == 3 ? static_cast<size_t>((w + 1) * 3 / 4 * 4) : 4u * w; }
// Both output sides are rounded down to a multiple of 4, so 90 x 61 at 3 bytes per pixel gives 88
// * 60 * 3 = 15840 bytes.
size_t PackedDstBytes(int bpp, int w, int h) { return static_cast<size_t>(bpp) * (w / 4 * 4) * (h / 4 * 4); }

// The packed result as CNewScale gives it for an explicit stride.
std::vector<uint8_t> ScaleDirect(const std::vector<uint8_t>& src, size_t stride, int bpp, int sw,
                                 int sh, int dw, int dh) {
  CNewScale s;
  EXPECT_TRUE(s.Init(sw, sh, dw, dh, bpp));
  // The extra byte keeps data() non-null even when the rounded output is empty; it is dropped
  // again before the comparison.
  std::vector<uint8_t> out(PackedDstBytes(bpp, dw, dh) + 1);
  EXPECT_TRUE(s.Scale(src.data(), static_cast<uint32_t>(stride), out.data()));
  out.pop_back();
  return out;
}

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  FillRandom(v.data(), n, seed);
  return v;
}

// Packed frames go through CNewScale with the row stride of the format;
// 24-bit rows are padded to a multiple of 4 bytes.
TEST(CCovRGBYV12Resize, PackedFramesUseTheFormatsStride) {
  const struct {
    int32_t format, sw, sh, dw, dh;
    size_t stride;
  } cases[] = {
      {0, 160, 120, 320, 240, 480}, {0, 161, 120, 320, 240, 484}, {0, 120, 160, 320, 240, 360},
      {0, 163, 37, 90, 61, 492},    {1, 320, 240, 160, 120, 1280}, {1, 37, 29, 75, 45, 148},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + ": " + std::to_string(c.sw) + "x" + std::to_string(c.sh));
    const int bpp = c.format == 0 ? 3 : 4;
    // The helper is checked against the written-out stride first, since
    // ReInitFollowsFormatAndSizes relies on it without such numbers.
    ASSERT_EQ(PackedStride(bpp, c.sw), c.stride);
    const auto src = Random(c.stride * c.sh, c.sw * 7 + c.sh);
    const auto want = ScaleDirect(src, c.stride, bpp, c.sw, c.sh, c.dw, c.dh);

    CCovRGBYV12Resize cov;
    const _VIFHead in = Head(c.format, c.sw, c.sh), out = Head(c.format, c.dw, c.dh);
    ASSERT_EQ(cov.Init(&in, &out, 0), 1);
    GuardedBuffer dst(want.size(), 3, 0x5A);
    ASSERT_EQ(cov.Convert(src.data(), dst.data()), 1);
    EXPECT_TRUE(dst.GuardsIntact());
    EXPECT_EQ(FirstDiff(dst.data(), want.data(), want.size()), -1);
  }
}

TEST(CCovRGBYV12Resize, PlanarFramesGoThroughTheResampler) {
  const int pairs[][4] = {{176, 144, 352, 288}, {352, 288, 176, 144}, {64, 48, 64, 48}};
  for (const auto& p : pairs) {
    // One full plane and two of a quarter of its size: 176 * 144 * 3 / 2 = 38016 bytes.
    const size_t srcBytes = static_cast<size_t>(p[0]) * p[1] * 3 / 2;
    const size_t dstBytes = static_cast<size_t>(p[2]) * p[3] * 3 / 2;
    const auto src = Random(srcBytes, p[0] + p[3]);
    std::vector<uint8_t> want(dstBytes);
    CYV12Resampler plain(0);
    ASSERT_TRUE(plain.Resize(src.data(), p[0], p[1], want.data(), p[2], p[3]));

    CCovRGBYV12Resize cov;
    const _VIFHead in = Head(9, p[0], p[1]), out = Head(9, p[2], p[3]);
    ASSERT_EQ(cov.Init(&in, &out, 0), 1);
    GuardedBuffer dst(dstBytes, 1, 0xC3);
    ASSERT_EQ(cov.Convert(src.data(), dst.data()), 1);
    EXPECT_TRUE(dst.GuardsIntact());
    EXPECT_EQ(FirstDiff(dst.data(), want.data(), dstBytes), -1) << p[0] << "x" << p[1];
  }
}

TEST(CCovRGBYV12Resize, RefusalsAndFailures) {
  std::vector<uint8_t> src(400 * 300 * 4, 1), dst(400 * 300 * 4, 0);
  CCovRGBYV12Resize cov;
  EXPECT_EQ(cov.Convert(src.data(), dst.data()), 0);  // before any Init

  // Only 0, 1 and 9 are formats; a refused one leaves the object Unset.
  const _VIFHead out = Head(0, 64, 48);
  for (int32_t code : {2, -1, 3, 8, 10, 0x7fffffff}) {
    const _VIFHead in = Head(code, 32, 24);
    EXPECT_EQ(cov.Init(&in, &out, 0), 0) << code;
    EXPECT_EQ(cov.Convert(src.data(), dst.data()), 0) << code;
  }
  EXPECT_EQ(cov.Init(nullptr, &out, 0), 0);
  EXPECT_EQ(cov.Init(&out, nullptr, 0), 0);

  // Planar frames the resampler refuses: odd sizes, too large, null frames.
  const struct {
    int sw, sh, dw, dh;
  } planar[] = {{175, 144, 352, 288}, {176, 144, 352, 287}, {176, 144, 2002, 288}, {176, 144, 352, 1502}};
  // Init accepts each of these because the format is known; the size is refused only by Convert. A
  // 2002 x 288 target would take 864864 bytes, more than the 480000 of dst, so the refusal must
  // come before any write.
  for (const auto& p : planar) {
    const _VIFHead in = Head(9, p.sw, p.sh), o = Head(9, p.dw, p.dh);
    EXPECT_EQ(cov.Init(&in, &o, 0), 1);
    EXPECT_EQ(cov.Convert(src.data(), dst.data()), 0) << p.sw << "x" << p.sh << " -> " << p.dw << "x" << p.dh;
  }
  const _VIFHead in9 = Head(9, 16, 16);
  ASSERT_EQ(cov.Init(&in9, &in9, 0), 1);
  // A null frame fails only its own call: the set-up stays, and the valid call after the two null
  // ones succeeds.
  EXPECT_EQ(cov.Convert(nullptr, dst.data()), 0);
  EXPECT_EQ(cov.Convert(src.data(), nullptr), 0);
  EXPECT_EQ(cov.Convert(src.data(), dst.data()), 1);

  // Packed: null frames; negative sizes leave the scaler Empty.
  const _VIFHead in0 = Head(0, 32, 24);
  ASSERT_EQ(cov.Init(&in0, &out, 0), 1);
  EXPECT_EQ(cov.Convert(nullptr, dst.data()), 0);
  EXPECT_EQ(cov.Convert(src.data(), nullptr), 0);
  EXPECT_EQ(cov.Convert(src.data(), dst.data()), 1);
  // Init returns 1 here too, so its result does not prove the sizes usable; Convert is where that
  // shows.
  for (const _VIFHead& bad : {Head(1, -32, 24), Head(1, 32, 0), Head(0, 32, -4)}) {
    EXPECT_EQ(cov.Init(&bad, &out, 0), 1);
    EXPECT_EQ(cov.Convert(src.data(), dst.data()), 0) << bad.nWidth << "x" << bad.nHeight;
  }
  const _VIFHead negativeDst = Head(0, -64, 48);
  EXPECT_EQ(cov.Init(&in0, &negativeDst, 0), 1);
  EXPECT_EQ(cov.Convert(src.data(), dst.data()), 0);
}

// Re-Init: the same records keep the set-up, any change of format or size
// rebuilds it, and a refused code in between forces a rebuild.
TEST(CCovRGBYV12Resize, ReInitFollowsFormatAndSizes) {
  const auto src = Random(200 * 200 * 4, 11);
  // Compares cov with a scaler built afresh for the same sizes, so anything left from an earlier
  // set-up shows as a difference. It returns void because ASSERT_* leaves the enclosing function
  // with a plain return; a failed assertion therefore ends only the lambda, not the test.
  auto expectPacked = [&](CCovRGBYV12Resize& cov, int bpp, int sw, int sh, int dw, int dh) {
    const auto want = ScaleDirect(src, PackedStride(bpp, sw), bpp, sw, sh, dw, dh);
    GuardedBuffer dst(want.size(), 0, 0x11);
    ASSERT_EQ(cov.Convert(src.data(), dst.data()), 1);
    EXPECT_TRUE(dst.GuardsIntact());
    EXPECT_EQ(FirstDiff(dst.data(), want.data(), want.size()), -1)
        << bpp << " " << sw << "x" << sh << " -> " << dw << "x" << dh;
  };
  CCovRGBYV12Resize cov;
  const _VIFHead a = Head(0, 160, 120), b = Head(0, 120, 160), big = Head(0, 320, 240);
  const _VIFHead small = Head(0, 80, 60), a32 = Head(1, 160, 120), bad = Head(5, 160, 120);
  ASSERT_EQ(cov.Init(&a, &big, 0), 1);
  expectPacked(cov, 3, 160, 120, 320, 240);
  ASSERT_EQ(cov.Init(&a, &big, 0), 1);
  expectPacked(cov, 3, 160, 120, 320, 240);
  ASSERT_EQ(cov.Init(&a, &small, 0), 1);
  expectPacked(cov, 3, 160, 120, 80, 60);
  // 160 * 120 and 120 * 160 are both 19200 pixels, so comparing areas would miss this change,
  // while the row stride drops from 480 to 360.
  ASSERT_EQ(cov.Init(&b, &big, 0), 1);
  expectPacked(cov, 3, 120, 160, 320, 240);
  // big still says format 0, yet 4 bytes per pixel are expected: the source record decides the
  // format.
  ASSERT_EQ(cov.Init(&a32, &big, 0), 1);  // same sizes, 32-bit now
  expectPacked(cov, 4, 160, 120, 320, 240);
  ASSERT_EQ(cov.Init(&bad, &big, 0), 0);
  ASSERT_EQ(cov.Init(&a32, &big, 0), 1);
  expectPacked(cov, 4, 160, 120, 320, 240);

  // Planar in between leaves the scaler alone; packed again works.
  const _VIFHead p9 = Head(9, 160, 120);
  // Again the source record counts, although big says format 0; the output is 320 * 240 * 3 / 2 =
  // 115200 bytes.
  ASSERT_EQ(cov.Init(&p9, &big, 0), 1);
  std::vector<uint8_t> out(320 * 240 * 3 / 2);
  EXPECT_EQ(cov.Convert(src.data(), out.data()), 1);
  ASSERT_EQ(cov.Init(&a, &big, 0), 1);
  expectPacked(cov, 3, 160, 120, 320, 240);

  // Moves hand the set-up over; the moved-from object is Unset.
  CCovRGBYV12Resize moved(std::move(cov));
  expectPacked(moved, 3, 160, 120, 320, 240);
  std::vector<uint8_t> dst(320 * 240 * 4);
  EXPECT_EQ(cov.Convert(src.data(), dst.data()), 0);  // NOLINT(bugprone-use-after-move)
  // An object that was moved from can be set up again like a new one.
  ASSERT_EQ(cov.Init(&a32, &small, 0), 1);
  expectPacked(cov, 4, 160, 120, 80, 60);
  // Move assignment onto a working object: the 80 x 60 set-up made just before must give way to
  // the one held by moved.
  cov = std::move(moved);
  expectPacked(cov, 3, 160, 120, 320, 240);
}

}  // namespace
