/*
 * Checks an in-place 3 x 3 smoothing filter that replaces a pixel by a weighted mean only where
 * its neighbourhood is nearly flat. Hand-worked pixels and a loop-by-loop oracle pin down the
 * arithmetic and the raster-order feedback. The later tests take SpacePlane_C as the expected
 * answer and hold the kernel tables to it, for single planes, for a pair of chroma planes and for
 * whole frames on a thread team. Filtering overwrites its input, so tests that compare two
 * implementations give each one its own copy of the same bytes. Guarded buffers catch writes
 * outside a plane or frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZetConv2Parallel.h"
#include "denoise/denoise_kernels.h"
#include "frame/cpu.h"
#include "denoise_probe.h"
#include "support/guarded.h"
#include "support/levels.h"

namespace {

using zctest::FrameBytes;

// One pixel at a time, in place, raster order: the definition written out
// without runs, as an oracle for the run splitting and the fast path.
void ReferencePlane(uint8_t* p, int w, int h) {
  if (w < 3 || h < 3) return;
  // The outermost rows and columns are left out, so all eight neighbours exist. At (x, y) the row
  // above and the left neighbour already hold filtered values, while the right neighbour and the
  // row below are still input. Changing the loop order would change the result.
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      uint8_t* c = p + y * w + x;
      int s = 0, sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (!dx && !dy) continue;
          const int n = c[dy * w + dx];
          s += std::abs(*c - n);
          sum += n;
        }
      // The weights are 4 for the centre and 1 for each of the eight neighbours, 12 in all, and
      // the 6 rounds to nearest. The result fits a byte: with everything at 255 it is (3060 + 6) /
      // 12 = 255.
      if (s < 80) *c = static_cast<uint8_t>((4 * *c + sum + 6) / 12);
    }
}

void ReferenceFrame(uint8_t* f, int w, int h) {
  ReferencePlane(f, w, h);
  ReferencePlane(f + w * h, w / 2, h / 2);
  // The second chroma plane starts a quarter of the luma size after the first, not right behind
  // its last pixel. For 5 x 5 the first covers bytes 25 to 28 (2 x 2), but 25 / 4 = 6 puts the
  // second at byte 31.
  ReferencePlane(f + w * h + w * h / 4, w / 2, h / 2);
}

// Low-amplitude noise so that both the smoothing and the keeping branch occur.
void FillNoise(uint8_t* p, size_t n, uint32_t seed, int amp) {
  std::mt19937 rng(seed);
  // Values run from 100 to 100 + amp - 1, so amp must not be 0. Up to amp 10 the sum of
  // differences is at most 8 * 9 = 72 and every interior pixel is smoothed. With amp 255 the sum
  // passes 255 and wraps in the cast, which gives large jumps.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(100 + rng() % static_cast<uint32_t>(amp));
}

// The cases sit on both sides of the limit of 80. A 9 among zeros has a difference sum of 72 and
// becomes (36 + 0 + 6) / 12 = 3, while a 10 reaches exactly 80 and is kept, because the comparison
// is strict.
TEST(SpaceFilter, WorkedValues) {
  struct Case {
    const char* name;
    int centre;
    int around;
    int expected;
  } cases[] = {
      {"flat", 77, 77, 77},        {"flat white", 255, 255, 255}, {"9 smoothed", 9, 0, 3},
      {"10 at the limit", 10, 0, 10}, {"spike", 255, 0, 255},
  };
  for (const Case& c : cases) {
    // 3 x 3 luma (one interior pixel), chroma 1 x 1 planes.
    std::vector<uint8_t> f(FrameBytes(3, 3), static_cast<uint8_t>(c.around));
    f[4] = static_cast<uint8_t>(c.centre);
    CVideoFilter filter(0, 0);
    EXPECT_EQ(filter.DoSpaceFilter(f.data(), 3, 3), 1);
    EXPECT_EQ(f[4], c.expected) << c.name;
    for (int i = 0; i < 9; ++i)
      if (i != 4) {
        EXPECT_EQ(f[i], c.around) << c.name << " border " << i;
      }
  }
}

TEST(SpaceFilter, InPlaceRasterOrderDiffersFromPixelwise) {
  // Two neighbouring pixels that both change: the second sees the first's
  // filtered value.
  const int w = 4, h = 3;
  std::vector<uint8_t> f(FrameBytes(w, h), 0);
  f[w + 1] = 9;
  f[w + 2] = 6;
  std::vector<uint8_t> pixelwise = f;
  {
    // The snapshot keeps the second pixel from seeing the first one's new value, which is the
    // behaviour the filter must not show.
    std::vector<uint8_t> src = f;
    for (int x = 1; x <= 2; ++x) {
      int s = 0, sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx || dy) {
            const int n = src[(1 + dy) * w + x + dx];
            s += std::abs(src[w + x] - n);
            sum += n;
          }
      if (s < 80) pixelwise[w + x] = static_cast<uint8_t>((4 * src[w + x] + sum + 6) / 12);
    }
  }
  CVideoFilter filter(1, 0);
  filter.DoSpaceFilter(f.data(), w, h);
  EXPECT_EQ(f[w + 1], 4);  // (36 + 6 + 6) / 12
  EXPECT_EQ(f[w + 2], 2);  // sees the filtered 4: (24 + 4 + 6) / 12
  EXPECT_EQ(pixelwise[w + 2], 3);  // from the input 9: (24 + 9 + 6) / 12
  // The two 2 x 1 chroma planes are too small to filter, so the difference comes from the second
  // luma pixel alone.
  EXPECT_NE(f, pixelwise);
}

TEST(SpaceFilter, MatchesOracleOnAllShapes) {
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {2, 7}, {7, 2}, {3, 3}, {5, 5}, {6, 6}, {7, 9},  {8, 8},
               {88, 10}, {89, 11}, {17, 33}, {33, 17}, {100, 6}, {260, 12}, {530, 9}, {1920, 4}};
  for (const Size& s : sizes) {
    for (int amp : {8, 24, 256}) {
      const size_t n = FrameBytes(s.w, s.h);
      std::vector<uint8_t> input(n);
      FillNoise(input.data(), n, 1000u + s.w * 31u + s.h + amp, amp > 255 ? 255 : amp);
      // Replaces the noise just written, so the largest amplitude runs on different data from the
      // other two.
      if (amp == 256) zctest::FillRandom(input.data(), n, 77u + s.w);
      std::vector<uint8_t> expected = input;
      ReferenceFrame(expected.data(), s.w, s.h);

      CVideoFilter filter(0, 0);
      zctest::GuardedBuffer frame(n, 3);
      std::copy(input.begin(), input.end(), frame.data());
      ASSERT_EQ(filter.DoSpaceFilter(frame.data(), s.w, s.h), 1);
      std::string where;
      EXPECT_TRUE(frame.GuardsIntact(&where)) << where;
      EXPECT_EQ(zctest::FirstDiff(frame.data(), expected.data(), n), -1) << s.w << "x" << s.h << " amp " << amp;

      // Borders of every plane stay, and a plane under 3 x 3 stays whole.
      auto checkBorders = [&](size_t off, int pw, int ph) {
        for (int y = 0; y < ph; ++y)
          for (int x = 0; x < pw; ++x) {
            // Borders are compared with the untouched input rather than with the oracle, so this
            // check holds even if filter and oracle were to share a mistake. For a plane under 3 x
            // 3 every pixel counts as border.
            const bool border = pw < 3 || ph < 3 || x == 0 || y == 0 || x == pw - 1 || y == ph - 1;
            const size_t i = off + static_cast<size_t>(y) * pw + x;
            if (border) {
              ASSERT_EQ(frame.data()[i], input[i]) << s.w << "x" << s.h << " at " << i;
            }
          }
      };
      const size_t luma = static_cast<size_t>(s.w) * s.h;
      checkBorders(0, s.w, s.h);
      checkBorders(luma, s.w / 2, s.h / 2);
      checkBorders(luma + luma / 4, s.w / 2, s.h / 2);
    }
  }
}

TEST(SpaceFilter, RunsCoverTheRowExactlyOnce) {
  // W = 88: the last run of a row holds 86 - 84 = 2 pixels.
  const int w = 88, h = 3;
  std::vector<uint8_t> f(static_cast<size_t>(w) * h, 0);
  for (int x = 1; x < w - 1; ++x) f[w + x] = 9;  // alone each would become 3
  // The border pixel is an input to its left neighbour, x = 86, but must not be filtered itself.
  f[w + w - 1] = 9;
  zctest::FilterProbe probe(0, 0);
  // Runs start at x = 1, 7, ..., 85. At 85 the remaining width is 88 - 1 - 85 = 2, so the last run
  // stops at x = 86. Runs must go left to right, since the first pixel of each reads the last
  // filtered pixel of the run before.
  for (int x = 1; x <= w - 2; x += 6) probe.SpaceFilter(f.data() + w + x, w, (w - 1 - x) < 6 ? w - 1 - x : 6);
  std::vector<uint8_t> expected(static_cast<size_t>(w) * h, 0);
  for (int x = 1; x < w; ++x) expected[w + x] = 9;
  ReferencePlane(expected.data(), w, h);
  EXPECT_EQ(f, expected);
  EXPECT_EQ(f[w + w - 1], 9);
}

TEST(SpaceFilter, NullFrameIsRefused) {
  CVideoFilter filter(0, 0);
  EXPECT_EQ(filter.DoSpaceFilter(nullptr, 16, 16), 0);
  uint8_t one = 5;
  // An empty or negative size counts as success and leaves the buffer alone. The buffer is a
  // single byte, so its value shows whether anything was written.
  EXPECT_EQ(filter.DoSpaceFilter(&one, 0, 0), 1);
  EXPECT_EQ(filter.DoSpaceFilter(&one, -3, 4), 1);
  EXPECT_EQ(one, 5);
}

TEST(SpaceFilter, FastPlaneEqualsPlain) {
  struct Variant {
    const char* name;
    zc::SpacePlaneFn fn;
  };
  std::vector<Variant> variants;
  for (const zc::DenoiseKernels* k : zctest::VectorTables(zc::DenoiseKernelsFor))
    variants.push_back({zc::SimdLevelName(k->level), k->spacePlane});
  uint32_t seed = 5;
  for (int w = 1; w <= 70; ++w) {
    for (int h : {1, 3, 4, 9, 10, 11, 18, 21, 26, 34, 41, 63}) {
      for (int amp : {6, 20, 255}) {
        const size_t n = static_cast<size_t>(w) * h;
        zctest::GuardedBuffer a(n, w % 16);
        FillNoise(a.data(), n, ++seed, amp);
        // The copy has to be taken before the plain filter overwrites the buffer, because every
        // variant starts from these same bytes.
        std::vector<uint8_t> input(a.data(), a.data() + n);
        zc::SpacePlane_C(a.data(), w, h);
        for (const Variant& v : variants) {
          // For most widths this gives another start offset than the plain run's w % 16, so the
          // result must not depend on where the plane begins in memory.
          zctest::GuardedBuffer b(n, (w * 7) % 16);
          std::copy(input.begin(), input.end(), b.data());
          v.fn(b.data(), w, h);
          ASSERT_EQ(zctest::FirstDiff(a.data(), b.data(), n), -1) << v.name << " " << w << "x" << h << " amp " << amp;
          ASSERT_TRUE(b.GuardsIntact()) << v.name;
        }
      }
    }
  }
  // Rows longer than one internal chunk, and a full-HD plane.
  for (int w : {255, 256, 257, 258, 513, 1920}) {
    const int h = w == 1920 ? 1080 : 37;
    const size_t n = static_cast<size_t>(w) * h;
    zctest::GuardedBuffer a(n, 1);
    FillNoise(a.data(), n, ++seed, 16);
    std::vector<uint8_t> input(a.data(), a.data() + n);
    zc::SpacePlane_C(a.data(), w, h);
    for (const Variant& v : variants) {
      zctest::GuardedBuffer b(n, 0);
      std::copy(input.begin(), input.end(), b.data());
      v.fn(b.data(), w, h);
      ASSERT_EQ(zctest::FirstDiff(a.data(), b.data(), n), -1) << v.name << " " << w << "x" << h;
      ASSERT_TRUE(b.GuardsIntact()) << v.name;
    }
  }
}

}  // namespace

// The chroma pass (both planes in one wave) against the plain plane filter
// on each plane: every width to 70, heights around whole and partial waves,
// a 960 x 540 pair, and nothing written outside either plane.
TEST(SpaceFilter, ChromaPairEqualsPlainPlanes) {
  uint32_t seed = 90;
  for (const zc::DenoiseKernels* k : zctest::VectorTables(zc::DenoiseKernelsFor)) {
    // A table may leave this entry null, and then there is nothing to compare at that level.
    if (!k->spaceChroma) {
      continue;
    }
    SCOPED_TRACE(zc::SimdLevelName(k->level));
    std::vector<std::pair<int, int>> sizes;
    for (int w = 1; w <= 70; ++w)
      for (int h : {1, 3, 9, 10, 11, 17, 18, 19, 27, 34, 35, 45}) sizes.push_back({w, h});
    sizes.push_back({960, 540});
    for (const auto& [w, h] : sizes) {
      const size_t n = static_cast<size_t>(w) * h;
      zctest::GuardedBuffer u(n, w % 16), v(n, (w * 5) % 16);
      FillNoise(u.data(), n, ++seed, 20);
      // The planes get different seeds and amplitudes, so exchanging them or mixing their rows
      // would show. For even widths amp 8 keeps the difference sum at or below 56, so this plane
      // is smoothed throughout while the other also has pixels that are kept.
      FillNoise(v.data(), n, ++seed, w % 2 ? 255 : 8);
      std::vector<uint8_t> wantU(u.data(), u.data() + n), wantV(v.data(), v.data() + n);
      zc::SpacePlane_C(wantU.data(), w, h);
      zc::SpacePlane_C(wantV.data(), w, h);
      k->spaceChroma(u.data(), v.data(), w, h);
      ASSERT_EQ(zctest::FirstDiff(wantU.data(), u.data(), n), -1) << "u " << w << "x" << h;
      ASSERT_EQ(zctest::FirstDiff(wantV.data(), v.data(), n), -1) << "v " << w << "x" << h;
      ASSERT_TRUE(u.GuardsIntact() && v.GuardsIntact()) << w << "x" << h;
    }
  }
}

// Every kernel level's wavefront on a team, the frame's three planes at once,
// against the plain filter.
TEST(SpaceFilter, EveryLevelOnATeamEqualsThePlainFilter) {
  struct Variant {
    const char* name;
    zc::SpacePlaneFn fn;
  };
  std::vector<Variant> variants;
  for (const zc::DenoiseKernels* k : zctest::LevelTables(zc::DenoiseKernelsFor))
    variants.push_back({zc::SimdLevelName(k->level), k->spacePlane});
  CThreadTeam team(4);
  uint32_t seed = 40;
  for (int w : {3, 6, 40, 97, 300, 1920}) {
    for (int h : {3, 8, 19, 36, 42, 50, 65, 70, 1080}) {
      // Width 1920 is paired only with height 1080, and the smaller widths only with the smaller
      // heights.
      if ((w == 1920) != (h == 1080)) continue;
      const size_t n = static_cast<size_t>(w) * h * 3 / 2;
      std::vector<uint8_t> want(n);
      FillNoise(want.data(), n, ++seed, 12);
      // Taken before the plain filter changes want in place.
      const std::vector<uint8_t> input = want;
      const int64_t luma = static_cast<int64_t>(w) * h;
      zc::SpacePlane_C(want.data(), w, h);
      zc::SpacePlane_C(want.data() + luma, w / 2, h / 2);
      zc::SpacePlane_C(want.data() + luma + luma / 4, w / 2, h / 2);
      for (const Variant& v : variants) {
        for (int bands : {2, 3, 4}) {
          // The one team serves all sizes and levels, so the band count is set again before each
          // run.
          team.SetBands(bands);
          // Guard bytes around the frame, which starts at odd offsets.
          zctest::GuardedBuffer got(n, (w + bands) % 16);
          std::copy(input.begin(), input.end(), got.data());
          // On a false return the combination is left out of the comparison.
          if (!zc::SpaceFilterOnTeam(team, v.fn, got.data(), w, h)) continue;
          ASSERT_EQ(zctest::FirstDiff(want.data(), got.data(), n), -1)
              << v.name << " " << w << "x" << h << " bands " << bands;
          std::string where;
          ASSERT_TRUE(got.GuardsIntact(&where)) << v.name << " " << w << "x" << h << " bands " << bands << ": "
                                                << where;
        }
      }
    }
  }
}
