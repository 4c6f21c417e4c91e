/*
 * Checks the cubic resampler from the bottom up: the weight tables, the positions along one axis,
 * whole planes, single row kernels and finally complete frames through CYV12Resampler. A plane is
 * resampled along its rows into a scratch area and then down its columns, and each step is
 * compared byte for byte with the plain version. The kernels for rows work from a plan that is
 * filled column by column and has to be finished before use. Frame tests build their expected
 * result by running the plain plane function on the three planes in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "frame/cpu.h"
#include "scale/yv12_resampler_kernels.h"
#include "support/guarded.h"
#include "support/levels.h"

namespace {

using zctest::FillRandom;
using zctest::FirstDiff;
using zctest::GuardedBuffer;

struct NamedPlaneFn {
  const char* name;
  zc::ResamplePlaneFn fn;
};

// The plane function of every level this processor runs.
std::vector<NamedPlaneFn> AllPlaneFns() {
  // The order matters: two tests below start at index 1 and take entry 0 for the plain function
  // they compare with.
  std::vector<NamedPlaneFn> fns;
  for (const zc::ResampleKernels* k : zctest::LevelTables(zc::ResampleKernelsFor))
    fns.push_back({zc::SimdLevelName(k->level), k->plane});
  return fns;
}

// Resamples one plane with fn; returns the destination bytes (empty when fn
// failed) after checking that nothing outside dst and the scratch was written.
std::vector<uint8_t> RunPlane(zc::ResamplePlaneFn fn, const std::vector<uint8_t>& src, int sw,
                              int sh, int dw, int dh, size_t dstOffset, uint8_t fill) {
  // The source is copied into its own guarded buffer so that it can sit at an odd address as well.
  GuardedBuffer in(src.size(), dstOffset % 7);
  std::memcpy(in.data(), src.data(), src.size());
  GuardedBuffer out(static_cast<size_t>(dw) * dh, dstOffset, fill);
  // One byte for each source row and destination column, the size of the plane between the two
  // passes. The function gets exactly this much, so a larger need would hit the guards.
  GuardedBuffer scratch(static_cast<size_t>(sh) * dw, 0, fill);
  const bool ok = fn(in.data(), sw, sh, out.data(), dw, dh, scratch.data());
  std::string where;
  EXPECT_TRUE(out.GuardsIntact(&where)) << "dst " << where;
  EXPECT_TRUE(scratch.GuardsIntact(&where)) << "scratch " << where;
  // An empty vector stands for a refusal, so callers check the size before they look at any bytes.
  if (!ok) return {};
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

std::vector<uint8_t> RandomPlane(int w, int h, uint32_t seed) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  FillRandom(p.data(), p.size(), seed);
  return p;
}

// Index 1024 is a distance of one sample and 16384 is a weight of 1. The values fit the cubic
// convolution kernel with a = -0.85 for reduction and -0.65 for enlargement, truncated: at index
// 1536, a distance of 1.5, they give -1740.8 and -1331.2, stored as -1740 and -1331.
TEST(CubicTables, CheckValues) {
  const int32_t* red = zc::CubicReductionTable();
  const int32_t* enl = zc::CubicEnlargementTable();
  const struct {
    const int32_t* table;
    int index;
    int32_t value;
  } cases[] = {
      {red, 0, 16384},    {red, 512, 9932},   {red, 960, 949},    {red, 1023, 13},
      {red, 1024, 0},     {red, 1088, -765},  {red, 1362, -2063}, {red, 1408, -2040},
      {red, 1536, -1740}, {red, 1728, -935},  {red, 2047, 0},     {enl, 0, 16384},
      {enl, 64, 16239},   {enl, 512, 9523},   {enl, 1023, 10},    {enl, 1024, 0},
      {enl, 1088, -584},  {enl, 1408, -1559}, {enl, 1536, -1331}, {enl, 1728, -714},
      {enl, 2047, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.table[c.index], c.value) << (c.table == red ? "reduction " : "enlargement ")
                                         << c.index;
  }
  int32_t minimum = 0;
  for (int i = 0; i < zc::kCubicTableSize; ++i) {
    minimum = std::min(minimum, red[i]);
    // The row kernels take their weights as 16-bit values, so a table entry outside that range
    // would be cut on the way.
    ASSERT_GE(enl[i], INT16_MIN);
    ASSERT_LE(enl[i], INT16_MAX);
  }
  EXPECT_EQ(minimum, -2063);
  // The axis tests compare kernel pointers, which works only if repeated calls return the same
  // table.
  EXPECT_EQ(zc::CubicReductionTable(), red);  // built once
}

TEST(ResampleAxis, PositionsAndEdgeCounts) {
  zc::ResampleAxis axis;
  zc::BuildResampleAxis(16, 12, &axis);
  EXPECT_EQ(axis.edge, 1);
  EXPECT_EQ(axis.kernel, zc::CubicReductionTable());
  // The position is (x + 0.5) * 16 / 12 - 0.5 + 0.0001, split into a whole part and 1024ths. For x
  // = 1 that is 1.5001, giving position 1 and fraction 512.
  const int pos12[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
  const int frac12[] = {170, 512, 853};
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(axis.pos[x], pos12[x]) << x;
    // Three output samples advance exactly four source samples, so the fractions repeat with
    // period 3.
    EXPECT_EQ(axis.frac[x], frac12[x % 3]) << x;
  }

  zc::BuildResampleAxis(8, 16, &axis);
  // Not simply the number of columns at position 0: three columns have that position here, but the
  // edge count is 2.
  EXPECT_EQ(axis.edge, 2);
  EXPECT_EQ(axis.kernel, zc::CubicEnlargementTable());
  const int pos2[] = {0, 0, 0, 1, 1, 2};
  // The first sample lies at -0.2499. The conversion truncates towards zero, so the position is 0
  // and the fraction -255, not position -1 with a positive fraction.
  const int frac2[] = {-255, 256, 768, 256, 768, 256};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(axis.pos[x], pos2[x]) << x;
    EXPECT_EQ(axis.frac[x], frac2[x]) << x;
  }

  // Equal size: every sample at its own position, the reduction table.
  zc::BuildResampleAxis(37, 37, &axis);
  EXPECT_EQ(axis.edge, 1);
  EXPECT_EQ(axis.kernel, zc::CubicReductionTable());
  for (int x = 0; x < 37; ++x) {
    EXPECT_EQ(axis.pos[x], x);
    // The added 0.0001 amounts to only 0.1 of a 1024th, so it vanishes in the truncation and equal
    // sizes keep a zero fraction.
    EXPECT_EQ(axis.frac[x], 0);
  }
}

TEST(ResampleAxis, MatchesTheScalarFormulaForManySizes) {
  auto axis = std::make_unique<zc::ResampleAxis>();
  std::mt19937 rng(3);
  for (int k = 0; k < 300; ++k) {
    // Half the rounds use sources of up to 64 samples, where edges dominate, and the rest go up to
    // 5000, where float precision begins to matter.
    const int src = 1 + static_cast<int>(rng() % (k < 150 ? 64 : 5000));
    const int dst = 1 + static_cast<int>(rng() % 2000);
    zc::BuildResampleAxis(src, dst, axis.get());
    // The mix of float and double is deliberate: the kernels' positions depend on where each value
    // is rounded, and a purely double formula could differ by one in the fraction.
    const float ratio = static_cast<float>(static_cast<double>(dst) / src);
    for (int i = 0; i < dst; ++i) {
      const float t = static_cast<float>(i + 0.5);
      const float s = static_cast<float>(static_cast<double>(t) / ratio - 0.5 + 0.0001);
      const int p = static_cast<int>(s);
      ASSERT_EQ(axis->pos[i], p) << src << " -> " << dst << " at " << i;
      ASSERT_EQ(axis->frac[i], static_cast<int>((s - static_cast<float>(p)) * 1024.0f))
          << src << " -> " << dst << " at " << i;
    }
  }
}

TEST(ResamplePlane, WorkedExamplesInEveryVariant) {
  // 16 x 2 ramp 0, 10, .., 150 -> 12 x 2.
  std::vector<uint8_t> ramp(32);
  for (int i = 0; i < 32; ++i) ramp[i] = static_cast<uint8_t>(10 * (i % 16));
  // Pixel 1 lies halfway between 10 and 20, with 0 and 30 outside: (10 + 20) * 9932 - (0 + 30) *
  // 1740 = 245760, and divided by 16384 that is 15.
  const uint8_t ramp12[] = {1, 15, 27, 42, 55, 67, 82, 95, 107, 122, 135, 148};
  // Step 8 -> 6: the four-tap pixels beside it reach -26 and 280 and clamp.
  std::vector<uint8_t> step = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255};
  const uint8_t step6[] = {0, 0, 0, 255, 255, 255};

  for (const auto& v : AllPlaneFns()) {
    SCOPED_TRACE(v.name);
    const auto r = RunPlane(v.fn, ramp, 16, 2, 12, 2, 0, 0x5A);
    ASSERT_EQ(r.size(), 24u);
    // The height does not change and both source rows are alike, so each output row must show the
    // horizontal result alone.
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(0, std::memcmp(r.data() + 12 * y, ramp12, 12)) << "row " << y;
    }
    const auto s = RunPlane(v.fn, step, 8, 2, 6, 2, 0, 0x5A);
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(0, std::memcmp(s.data(), step6, 6));
    EXPECT_EQ(0, std::memcmp(s.data() + 6, step6, 6));
  }
}

// With a zero fraction the sample itself has weight 16384 and its neighbours at index 1024 have
// weight 0, so both passes must return their input unchanged.
TEST(ResamplePlane, EqualSizeReproducesThePlane) {
  const int sizes[][2] = {{1, 1}, {2, 3}, {16, 16}, {37, 5}, {176, 144}};
  for (const auto& sz : sizes) {
    const auto src = RandomPlane(sz[0], sz[1], 7u + sz[0]);
    for (const auto& v : AllPlaneFns()) {
      SCOPED_TRACE(std::string(v.name) + " " + std::to_string(sz[0]) + "x" + std::to_string(sz[1]));
      EXPECT_EQ(RunPlane(v.fn, src, sz[0], sz[1], sz[0], sz[1], 3, 0x11), src);
    }
  }
}

TEST(ResamplePlane, EdgeTapsRepeatTheBorderSample) {
  // A flat plane stays flat whatever the ratio: taps outside the plane read
  // the border sample, and the kernel's weights sum to about 16384.
  // The plane sits between guard bytes, so a tap reading outside it shows.
  const int cases[][4] = {{4, 4, 17, 13}, {2, 2, 9, 9}, {1, 1, 3, 5}, {3, 3, 1, 1}, {5, 7, 20, 3}};
  for (const auto& c : cases) {
    std::vector<uint8_t> flat(static_cast<size_t>(c[0]) * c[1], 200);
    const auto out = RunPlane(zc::ResamplePlane, flat, c[0], c[1], c[2], c[3], 0, 0x77);
    ASSERT_EQ(out.size(), static_cast<size_t>(c[2]) * c[3]);
    for (uint8_t b : out) {
      // Truncated table entries can make the weights add up to slightly less than 16384, in either
      // pass. The bounds leave room for a loss of two steps but for no gain.
      ASSERT_GE(b, 198);
      ASSERT_LE(b, 200);
    }
  }
  // Doubling a 2 x 1 plane {0, 200}: the first edge column extrapolates
  // with f = -255 and clamps to 0; the last repeats the border.
  std::vector<uint8_t> two = {0, 200};
  // Four output columns from two samples, so nearly every tap window reaches past the plane.
  const auto out = RunPlane(zc::ResamplePlane, two, 2, 1, 4, 1, 0, 0);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[3], 200);
}

TEST(ResamplePlane, RefusesWhatDoesNotFit) {
  std::vector<uint8_t> buf(4096), scratch(4096);
  // The last two entries are one past the largest destination, 2000 wide and 1500 high. The others
  // have an empty or negative side.
  const int bad[][4] = {{0, 4, 4, 4}, {4, -1, 4, 4}, {4, 4, 0, 4}, {4, 4, 4, 0},
                        {4, 1, 2001, 1}, {1, 4, 1, 1501}};
  for (const auto& v : AllPlaneFns()) {
    for (const auto& b : bad) {
      // Source and destination may share a buffer here because the call has to return before it
      // touches either.
      EXPECT_FALSE(v.fn(buf.data(), b[0], b[1], buf.data(), b[2], b[3], scratch.data())) << v.name;
    }
    EXPECT_FALSE(v.fn(nullptr, 4, 4, buf.data(), 4, 4, scratch.data())) << v.name;
    EXPECT_FALSE(v.fn(buf.data(), 4, 4, nullptr, 4, 4, scratch.data())) << v.name;
    EXPECT_FALSE(v.fn(buf.data(), 4, 4, buf.data(), 4, 4, nullptr)) << v.name;
  }
}

// Every variant against the plain function over many size pairs.
TEST(ResamplePlane, VariantsMatchPlain) {
  // Covers single samples, the largest destination sides, and source widths of 4096 and 4097 on
  // both sides of the padded-row limit.
  const int pairs[][4] = {
      {1, 1, 1, 1},       {1, 1, 5, 3},       {2, 1, 1, 2},      {1, 3, 7, 1},
      {2, 2, 1, 1},       {3, 2, 2, 3},       {3, 3, 10, 10},    {8, 8, 16, 16},
      {8, 8, 4, 4},       {16, 12, 16, 12},   {11, 7, 31, 23},   {15, 15, 35, 19},
      {37, 29, 5, 3},     {64, 48, 32, 24},   {100, 75, 33, 21}, {40, 100, 90, 30},
      {333, 17, 97, 41},  {4, 4, 1999, 13},   {7, 3, 63, 67},    {47, 33, 47, 33},
      {97, 61, 129, 95},  {88, 72, 176, 144}, {176, 144, 352, 288}, {352, 288, 176, 144},
      {1280, 720, 640, 360}, {640, 480, 1280, 720}, {2, 1500, 2000, 2}, {5000, 3, 2000, 3},
      {4096, 3, 1999, 5}, {4097, 3, 1999, 5},
  };
  const auto fns = AllPlaneFns();
  uint32_t seed = 1;
  for (const auto& pr : pairs) {
    const int sw = pr[0], sh = pr[1], dw = pr[2], dh = pr[3];
    const auto src = RandomPlane(sw, sh, seed++);
    // Plain output starts from zeros and the variants' from 0xFF, so a byte that a variant never
    // writes does not match by accident.
    const auto want = RunPlane(zc::ResamplePlane, src, sw, sh, dw, dh, 0, 0x00);
    ASSERT_EQ(want.size(), static_cast<size_t>(dw) * dh);
    for (size_t k = 1; k < fns.size(); ++k) {
      const auto got = RunPlane(fns[k].fn, src, sw, sh, dw, dh, seed % 16, 0xFF);
      ASSERT_EQ(got.size(), want.size()) << fns[k].name;
      const long d = FirstDiff(got.data(), want.data(), want.size());
      EXPECT_EQ(d, -1) << fns[k].name << " " << sw << "x" << sh << " -> " << dw << "x" << dh
                       << " at (" << (d % dw) << ", " << (d / dw) << ")";
    }
  }
}

// Steady ratios (equal size, doubling, halving, 2/3) give runs of blocks with
// the same selections and weights, broken only by the edge columns, the
// padded tail and the row end where the windows stop fitting.  Every width
// up to past the 4096-byte padded-row limit's neighbourhood in small steps,
// so each run boundary falls at every position of a vector step.
TEST(ResamplePlane, SteadyRatiosMatchPlainAtEveryWidth) {
  const auto fns = AllPlaneFns();
  // 1/3 .. 1/8: the bytes two blocks' windows read fill 64 bytes (1/4) or
  // more than 64 (1/7, 1/8), where the widest runs hand over to narrower ones.
  const int ratios[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 3}, {1, 3}, {1, 4}, {1, 5}, {1, 7}, {1, 8}};
  auto check = [&](int sw, int dw, int sh, int dh) {
    const auto src = RandomPlane(sw, sh, static_cast<uint32_t>(sw * 7 + dw));
    const auto want = RunPlane(zc::ResamplePlane, src, sw, sh, dw, dh, 0, 0x00);
    ASSERT_EQ(want.size(), static_cast<size_t>(dw) * dh);
    // At equal size the reference itself can be checked, because it must return the source.
    if (sw == dw && sh == dh) {
      ASSERT_EQ(want, src);
    }
    for (size_t k = 1; k < fns.size(); ++k) {
      const auto got = RunPlane(fns[k].fn, src, sw, sh, dw, dh, dw % 16, 0xFF);
      ASSERT_EQ(got.size(), want.size()) << fns[k].name;
      const long d = FirstDiff(got.data(), want.data(), want.size());
      ASSERT_EQ(d, -1) << fns[k].name << " " << sw << "x" << sh << " -> " << dw << "x" << dh
                       << " at (" << (d % dw) << ", " << (d / dw) << ")";
    }
  };
  for (const auto& r : ratios) {
    for (int w = 1; w <= 420; ++w) {
      const int sw = r[1] * w, dw = r[0] * w;
      if (dw > zc::kResampleMaxWidth) continue;
      // Heights follow the same ratio plus one row, for example 7 rows into 5, so the vertical
      // pass does not end on a whole period.
      check(sw, dw, 2 * r[1] + 1, 2 * r[0] + 1);
    }
    for (int w = 1000; w <= 2000; w += 37) {
      const int sw = r[1] * w, dw = r[0] * w;
      // Doubling stays within the width limit only for w = 1000, which gives exactly 2000. The
      // other ratios run through all the widths.
      if (dw <= zc::kResampleMaxWidth) check(sw, dw, r[1], r[0]);
    }
  }
  // The luma and chroma plane sizes of a 176 x 144 frame, copied at equal size.
  check(176, 176, 144, 144);
  check(88, 88, 72, 72);
}

// Extreme inputs: all 0 / all 255 / 0-255 noise drive every clamp.
TEST(ResamplePlane, VariantsMatchPlainOnExtremes) {
  const int pairs[][4] = {{13, 9, 29, 21}, {29, 21, 13, 9}, {64, 64, 100, 100}};
  for (const auto& pr : pairs) {
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<uint8_t> src = RandomPlane(pr[0], pr[1], 99u + kind);
      // Kind 2 reduces the noise to its lowest bit, giving only 0 and 255 side by side. That makes
      // the negative outer weights push results furthest out of the byte range.
      for (auto& b : src) b = kind == 0 ? 0 : kind == 1 ? 255 : (b & 1 ? 255 : 0);
      const auto want = RunPlane(zc::ResamplePlane, src, pr[0], pr[1], pr[2], pr[3], 0, 0);
      for (const auto& v : AllPlaneFns()) {
        EXPECT_EQ(RunPlane(v.fn, src, pr[0], pr[1], pr[2], pr[3], 5, 0xEE), want)
            << v.name << " kind " << kind;
      }
    }
  }
}

// The row kernels at every length around their vector steps, with weights
// over the whole 16-bit range and unaligned pointers.  Offsets either climb
// slowly (the windowed path) or jump anywhere in the row (scattered loads).
TEST(ResampleRows, KernelsMatchPlainAtEveryLength) {
  struct RowSet {
    const char* name;
    zc::ResampleRowHFn h;
    zc::ResampleRowVFn v;
    zc::ResampleRowV2Fn v2;
  };
  std::vector<RowSet> sets;
  for (const zc::ResampleKernels* k : zctest::VectorTables(zc::ResampleKernelsFor))
    sets.push_back({zc::SimdLevelName(k->level), k->rows.rowH, k->rows.rowV, k->rows.rowV2});
  std::mt19937 rng(42);
  std::unique_ptr<zc::ResampleHPlan> plan(new zc::ResampleHPlan);
  for (const auto& s : sets) {
    // Runs to 129 columns, four steps of 32 plus one, so every length of leftover after a vector
    // step occurs.
    for (int n = 1; n <= 4 * 32 + 1; ++n) {
      for (int climb = 0; climb < 2; ++climb) {
        // A window reads four bytes from its offset. Climbing offsets grow by one per column on
        // average, so they need only about 1.5 bytes of source per column.
        const int srcLen = climb ? n + n / 2 + 4 : 2 * n + 8;
        GuardedBuffer row(srcLen, n % 16);
        row.FillRandom(n);
        int at = 0;
        for (int i = 0; i < n; ++i) {
          int32_t offset;
          if (climb) {
            // Held at srcLen - 4, the last offset whose four bytes still lie inside the row. Once
            // there, the remaining columns all repeat it.
            at = std::min(at + static_cast<int>(rng() % 3), srcLen - 4);
            offset = at;
          } else {
            // The remainder is at most srcLen - 4: for n = 1 the row has 10 bytes and offsets run
            // from 0 to 6.
            offset = static_cast<int32_t>(rng() % (srcLen - 3));
          }
          int16_t w[4];
          for (int k = 0; k < 4; ++k) w[k] = static_cast<int16_t>(rng());
          zc::SetResampleColumn(plan.get(), i, offset, w);
        }
        // All n columns must be set before this call, and it must come before any kernel uses the
        // plan. It needs the row length to know how far the windows may read.
        zc::FinishResampleHPlan(plan.get(), n, srcLen);
        GuardedBuffer want(n, 0, 0x00), got(n, (n * 3) % 16, 0xFF);
        zc::ResampleRowH_C(row.data(), plan.get(), want.data());
        s.h(row.data(), plan.get(), got.data());
        EXPECT_EQ(FirstDiff(want.data(), got.data(), n), -1) << s.name << " H n=" << n << " climb=" << climb;
        EXPECT_TRUE(got.GuardsIntact()) << s.name << " H n=" << n;
      }

      // The four source rows start at different alignments, so a kernel cannot count on a common
      // one.
      GuardedBuffer r[4] = {GuardedBuffer(n, 1), GuardedBuffer(n, 2), GuardedBuffer(n, 3),
                            GuardedBuffer(n, 0)};
      for (int k = 0; k < 4; ++k) r[k].FillRandom(1000 + 4 * n + k);
      int16_t w[4];
      for (int k = 0; k < 4; ++k) w[k] = static_cast<int16_t>(rng());
      // Weights scaled to 16384 go with a shift of 14. The odd and even lengths switch between
      // that and 10, so the shift must really be taken from the argument.
      const int shift = (n & 1) ? 14 : 10;
      GuardedBuffer wantV(n, 0, 0x00), gotV(n, n % 16, 0xFF);
      zc::ResampleRowV_C(r[0].data(), r[1].data(), r[2].data(), r[3].data(), w, shift, n,
                         wantV.data());
      s.v(r[0].data(), r[1].data(), r[2].data(), r[3].data(), w, shift, n, gotV.data());
      EXPECT_EQ(FirstDiff(wantV.data(), gotV.data(), n), -1) << s.name << " V n=" << n;
      EXPECT_TRUE(gotV.GuardsIntact()) << s.name << " V n=" << n;
      // The function that makes two rows at once is optional in a table, so a level without it is
      // checked on single rows only.
      if (s.v2) {
        int16_t w2[4];
        for (int k = 0; k < 4; ++k) w2[k] = static_cast<int16_t>(rng());
        GuardedBuffer want2(n, 0, 0x00), gotA(n, 1, 0xFF), gotB(n, 2, 0xFF);
        zc::ResampleRowV_C(r[0].data(), r[1].data(), r[2].data(), r[3].data(), w2, shift, n,
                           want2.data());
        // Both outputs come from the same four source rows, the first with w and the second with
        // w2, so the first must equal the single-row result above.
        s.v2(r[0].data(), r[1].data(), r[2].data(), r[3].data(), w, w2, shift, n, gotA.data(),
             gotB.data());
        EXPECT_EQ(FirstDiff(wantV.data(), gotA.data(), n), -1) << s.name << " V2 n=" << n;
        EXPECT_EQ(FirstDiff(want2.data(), gotB.data(), n), -1) << s.name << " V2 n=" << n;
        EXPECT_TRUE(gotA.GuardsIntact() && gotB.GuardsIntact()) << s.name << " V2 n=" << n;
      }
    }
  }
}

// Plans whose blocks repeat one block (as a steady ratio gives), broken at
// every block position either by one block with other weights or by the
// windows jumping one byte further from there on: the row kernels keep the
// repeated selections and weights in registers over the longest unbroken
// run only, and must still give the plain bytes everywhere.
TEST(ResampleRows, RepeatedBlocksBrokenAnywhere) {
  std::mt19937 rng(11);
  std::unique_ptr<zc::ResampleHPlan> plan(new zc::ResampleHPlan);
  // Kinds 4 and 5: blocks far apart, so two blocks' windows span more than
  // the 64 bytes the widest runs load at once.
  for (int kind = 0; kind < 6; ++kind) {
    // Kinds 1 and 3 let pairs of columns share an offset, as in an enlargement. In the other kinds
    // each column of a block has its own.
    const int shared = kind < 4 ? kind & 1 : 0;
    // Kinds 2, 3 and 5 break the run by moving the windows, kinds 0, 1 and 4 by changing weights.
    const bool jump = kind == 2 || kind == 3 || kind == 5;
    // Twelve full blocks of eight columns and a tail of five that fills no block.
    const int n = 8 * 12 + 5;
    const int step = kind >= 4 ? 52 : shared ? 4 : 12;  // source bytes per block of 8 columns
    // Room for all 13 blocks, including the partial one, plus spare bytes so that the last windows
    // and the jump by one still fit.
    const int srcLen = step * (n / 8 + 1) + 20;
    GuardedBuffer row(srcLen, 3);
    row.FillRandom(77 + kind);
    int16_t w[8][4], odd[4];
    for (auto& c : w) {
      for (auto& v : c) v = static_cast<int16_t>(rng());
    }
    for (auto& v : odd) v = static_cast<int16_t>(rng());
    for (int broken = 0; broken < n / 8; ++broken) {
      for (int i = 0; i < n; ++i) {
        const int b = i / 8, j = i % 8;
        // Unshared offsets within a block are 0 to 3 and 10 to 13, so with four-byte windows a
        // block reads 17 bytes. At a step of 52 two blocks together span 52 + 17 = 69 bytes, more
        // than one 64-byte load.
        const int32_t offset = step * b + (shared ? j / 2 : (j < 4 ? j : 6 + j)) +
                               (jump && b > broken ? 1 : 0);
        // A single column with other weights is enough to make the block differ from its
        // neighbours, while its offsets still fit the pattern.
        zc::SetResampleColumn(plan.get(), i, offset,
                              !jump && b == broken && j == 5 ? odd : w[j]);
      }
      zc::FinishResampleHPlan(plan.get(), n, srcLen);
      // The kernels' register run is the longer side of the break.
      ASSERT_GE(plan->windowBlocks, n / 8);
      // After a jump the broken block still belongs to the run before it; with changed weights it
      // belongs to neither side. For broken = 8 the jump leaves runs of 9 and 3 blocks and the
      // weights leave 8 and 3, so the lengths are 9 and 8.
      EXPECT_EQ(plan->uniformEnd - plan->uniformFrom,
                jump ? std::max(broken + 1, n / 8 - 1 - broken)
                     : std::max(broken, n / 8 - 1 - broken))
          << "kind " << kind << " broken " << broken;
      GuardedBuffer want(n, 0, 0x00);
      zc::ResampleRowH_C(row.data(), plan.get(), want.data());
      std::vector<std::pair<const char*, zc::ResampleRowHFn>> kernels;
      for (const zc::ResampleKernels* t : zctest::VectorTables(zc::ResampleKernelsFor))
        kernels.push_back({zc::SimdLevelName(t->level), t->rows.rowH});
      for (const auto& k : kernels) {
        GuardedBuffer got(n, broken % 16, 0xFF);
        k.second(row.data(), plan.get(), got.data());
        EXPECT_EQ(FirstDiff(want.data(), got.data(), n), -1)
            << k.first << " kind=" << kind << " broken=" << broken;
        EXPECT_TRUE(got.GuardsIntact()) << k.first;
      }
      for (const zc::ResampleKernels* t : zctest::VectorTables(zc::ResampleKernelsFor)) {
        // Handling two source rows with one plan is optional, so levels without that function are
        // skipped.
        if (!t->rows.rowH2) continue;
        const char* name = zc::SimdLevelName(t->level);
        GuardedBuffer row2(srcLen, 5);
        // The second row has other contents than the first, so mixing up the two rows or their
        // outputs would show.
        row2.FillRandom(99 + broken);
        GuardedBuffer want2(n, 0, 0x00), gotA(n, 1, 0xFF), gotB(n, 2, 0xFF);
        zc::ResampleRowH_C(row2.data(), plan.get(), want2.data());
        t->rows.rowH2(row.data(), row2.data(), plan.get(), gotA.data(), gotB.data());
        EXPECT_EQ(FirstDiff(want.data(), gotA.data(), n), -1) << name << " pair broken=" << broken;
        EXPECT_EQ(FirstDiff(want2.data(), gotB.data(), n), -1) << name << " pair broken=" << broken;
        EXPECT_TRUE(gotA.GuardsIntact() && gotB.GuardsIntact());
      }
    }
  }
}

// The word picks the variant (SSE2, MMX at most 128 bits, plain), the level
// bits cap it; the object stores the plane function of that level's table.
TEST(ResamplerSelection, FeatureWordPicksTheVariant) {
  using zc::SimdLevel;
  const SimdLevel best = zc::BestSimdLevel();
  const SimdLevel at128 = zc::MinLevel(best, zc::LevelForWidth(128));
  // Words 1 and 7 reach 128 bits here, while the CNewScale selection gives the plain level for 7.
  // The two classes read the same feature word by different rules.
  const struct {
    uint32_t word;
    SimdLevel level;
  } cases[] = {{0, SimdLevel::kPlain},  {2, SimdLevel::kPlain},   {6, SimdLevel::kPlain},
               {1, at128},              {7, at128},               {8, best},
               {9, best},               {15, best},               {15 | E_CpuLevel_Plain, SimdLevel::kPlain},
               {15 | E_CpuLevel_128, at128}, {1 | E_CpuLevel_256, at128},
               {15 | E_CpuLevel_256, zc::MinLevel(best, zc::LevelForWidth(256))}};
  for (const auto& c : cases) EXPECT_EQ(zc::ResampleLevelFor(c.word), c.level) << c.word;
  EXPECT_EQ(zc::ResampleKernelsFor(SimdLevel::kPlain).plane, &zc::ResamplePlane);
}

// --- CYV12Resampler ---------------------------------------------------------

size_t FrameSize(int w, int h) { return static_cast<size_t>(w) * h * 3 / 2; }

// The expected frame: each plane through the plain function.
std::vector<uint8_t> PlainFrame(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh) {
  std::vector<uint8_t> out(FrameSize(dw, dh));
  // Sized for the luma plane. The chroma planes need only a quarter of it, so all three can use it
  // one after another.
  std::vector<uint8_t> scratch(static_cast<size_t>(sh) * dw);
  // The first chroma plane starts right after the luma and the second a quarter further: for 176 x
  // 144 at 25344 and 31680.
  const size_t sl = static_cast<size_t>(sw) * sh, dl = static_cast<size_t>(dw) * dh;
  EXPECT_TRUE(zc::ResamplePlane(src.data(), sw, sh, out.data(), dw, dh, scratch.data()));
  EXPECT_TRUE(zc::ResamplePlane(src.data() + sl, sw / 2, sh / 2, out.data() + dl, dw / 2, dh / 2,
                                scratch.data()));
  EXPECT_TRUE(zc::ResamplePlane(src.data() + sl * 5 / 4, sw / 2, sh / 2, out.data() + dl * 5 / 4,
                                dw / 2, dh / 2, scratch.data()));
  return out;
}

TEST(CYV12Resampler, FramesMatchPlanesForEveryFeatureWord) {
  // The 2 x 2 frame is the smallest accepted one and has chroma planes of a single sample.
  const int pairs[][4] = {{176, 144, 352, 288}, {352, 288, 176, 144}, {2, 2, 2, 2},
                          {2, 2, 10, 6},        {30, 22, 14, 38},     {1920, 1080, 1280, 720}};
  // These words lead to the plain functions, twice to the 128-bit level and to the best one. The
  // expected frame is the same for all of them.
  const uint32_t words[] = {0, 1, 7, 15};
  for (const auto& pr : pairs) {
    const int sw = pr[0], sh = pr[1], dw = pr[2], dh = pr[3];
    std::vector<uint8_t> src(FrameSize(sw, sh));
    FillRandom(src.data(), src.size(), sw * 31 + dh);
    const auto want = PlainFrame(src, sw, sh, dw, dh);
    for (uint32_t word : words) {
      CYV12Resampler rs(word);
      GuardedBuffer out(FrameSize(dw, dh), 1, 0xCD);
      ASSERT_TRUE(rs.Resize(src.data(), sw, sh, out.data(), dw, dh)) << word;
      EXPECT_TRUE(out.GuardsIntact()) << word;
      EXPECT_EQ(FirstDiff(out.data(), want.data(), want.size()), -1)
          << "word " << word << " " << sw << "x" << sh << " -> " << dw << "x" << dh;
    }
  }
  // Built without a feature word, so the object chooses the level itself. The result must not
  // depend on that choice.
  CYV12Resampler fromCpu;
  std::vector<uint8_t> src(FrameSize(176, 144));
  FillRandom(src.data(), src.size(), 5);
  std::vector<uint8_t> out(FrameSize(352, 288));
  ASSERT_TRUE(fromCpu.Resize(src.data(), 176, 144, out.data(), 352, 288));
  EXPECT_EQ(out, PlainFrame(src, 176, 144, 352, 288));
}

TEST(CYV12Resampler, RefusesBadArgumentsWithoutWriting) {
  std::vector<uint8_t> src(FrameSize(2000, 1502), 9);
  // Odd sides are refused for source and destination alike, since a chroma plane has exactly half
  // of each. 2002 and 1502 are the first even sides above the limits.
  const int bad[][4] = {{175, 144, 352, 288}, {176, 143, 352, 288}, {176, 144, 351, 288},
                        {176, 144, 352, 287}, {0, 144, 352, 288},   {176, -2, 352, 288},
                        {176, 144, 2002, 288}, {176, 144, 352, 1502}, {176, 144, 0, 0}};
  for (uint32_t word : {0u, 1u, 15u}) {
    CYV12Resampler rs(word);
    for (const auto& b : bad) {
      GuardedBuffer out(4096, 0, 0x3C);
      EXPECT_FALSE(rs.Resize(src.data(), b[0], b[1], out.data(), b[2], b[3]))
          << b[0] << "x" << b[1] << " -> " << b[2] << "x" << b[3];
      // Most of these frames would be larger than the 4096 bytes provided, so the refusal has to
      // come before the first write.
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out.data()[i], 0x3C);
    }
    std::vector<uint8_t> out(FrameSize(8, 8));
    EXPECT_FALSE(rs.Resize(nullptr, 8, 8, out.data(), 8, 8));
    EXPECT_FALSE(rs.Resize(src.data(), 8, 8, nullptr, 8, 8));
    // The limits themselves are accepted.
    std::vector<uint8_t> big(FrameSize(2000, 1500));
    // A source of 4 x 4 is enough here, because the limits of 2000 and 1500 apply to the
    // destination.
    EXPECT_TRUE(rs.Resize(src.data(), 4, 4, big.data(), 2000, 1500));
  }
}

TEST(CYV12Resampler, RefusesScratchSizesThatOverflow) {
  // sh x dw x 3 beyond 32 bits: refused before any plane is read.
  uint8_t tiny[16] = {};
  std::vector<uint8_t> out(FrameSize(2000, 2));
  CYV12Resampler rs(15);
  // 400000 * 2000 * 3 is 2,400,000,000, more than the INT_MAX of 2,147,483,647. The source has
  // just 16 bytes, so going ahead would read far outside it.
  EXPECT_FALSE(rs.Resize(tiny, 2, 400000, out.data(), 2000, 2));
  // INT_MAX - 1 is even, so the rule about odd sides does not catch it and the size check has to.
  EXPECT_FALSE(rs.Resize(tiny, INT_MAX - 1, INT_MAX - 1, out.data(), 2, 2));
}

TEST(CYV12Resampler, ReusesAndGrowsItsScratch) {
  // Large, then small, then larger again: each result is still exact.
  const int seq[][4] = {{352, 288, 704, 576}, {16, 16, 8, 8}, {720, 576, 1440, 1152}, {64, 48, 64, 48}};
  CYV12Resampler rs(15);
  for (const auto& s : seq) {
    std::vector<uint8_t> src(FrameSize(s[0], s[1]));
    FillRandom(src.data(), src.size(), s[0] + s[3]);
    std::vector<uint8_t> out(FrameSize(s[2], s[3]));
    ASSERT_TRUE(rs.Resize(src.data(), s[0], s[1], out.data(), s[2], s[3]));
    EXPECT_EQ(out, PlainFrame(src, s[0], s[1], s[2], s[3]));
  }
  // The new object must be able to work with whatever scratch and function it took over, with no
  // further set-up.
  CYV12Resampler moved(std::move(rs));
  std::vector<uint8_t> src(FrameSize(32, 32), 50), out(FrameSize(64, 64));
  EXPECT_TRUE(moved.Resize(src.data(), 32, 32, out.data(), 64, 64));
  EXPECT_EQ(out, PlainFrame(src, 32, 32, 64, 64));
}

}  // namespace
