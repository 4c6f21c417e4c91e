#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "denoise_probe.h"
#include "denoise/denoise_kernels.h"
#include "support/levels.h"

namespace {

using zctest::FilterProbe;

int g_sadCalls = 0;
int CountingSad(uint8_t* a, uint8_t* b, int sa, int sb) {
  ++g_sadCalls;
  return FilterProbe::CalcBlockSad(a, b, sa, sb);
}

struct Pair {
  explicit Pair(int w, int h, int accel = 0) : probe(accel, 0), w(w), h(h) {
    EXPECT_EQ(probe.InitFilter(w, h, E_ColorType_YV12), 1);
    cur = probe.m_pPicCur;
    ref = probe.m_pPicPrev;
    std::memset(cur->pY, 0, static_cast<size_t>(w) * h);
    std::memset(ref->pY, 0, static_cast<size_t>(w) * h);
    field.assign(static_cast<size_t>(w / 8) * (h / 8), S_MV{99, 99});
  }
  uint8_t& C(int x, int y) { return cur->pY[y * w + x]; }
  uint8_t& R(int x, int y) { return ref->pY[y * w + x]; }
  void Run() { probe.FrameMotionEst(cur, ref, field.data()); }
  FilterProbe probe;
  int w, h;
  PictureInfo* cur;
  PictureInfo* ref;
  std::vector<S_MV> field;
};

// Reference column x holds 8x, the current picture the same shifted right.
void Ramp(Pair* p, int shift) {
  for (int y = 0; y < p->h; ++y)
    for (int x = 0; x < p->w; ++x) {
      p->R(x, y) = static_cast<uint8_t>(8 * x);
      p->C(x, y) = static_cast<uint8_t>(x >= shift ? 8 * (x - shift) : 0);
    }
}

TEST(MotionEst, IdenticalPicturesCostOneSadPerBlock) {
  for (int accel : {0, 1}) {
    Pair p(40, 20, accel);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) p.C(x, y) = p.R(x, y) = static_cast<uint8_t>(x * 37 + y * 11);
    p.probe.m_pfnCalcSad = &CountingSad;
    g_sadCalls = 0;
    p.Run();
    EXPECT_EQ(g_sadCalls, 10);  // 5 x 2 whole blocks; the bottom 4 rows form none
    for (const S_MV& mv : p.field) EXPECT_TRUE(mv.x == 0 && mv.y == 0);
  }
}

TEST(MotionEst, RampShifts) {
  struct Case {
    int shift;
    int expectedX;
  } cases[] = {{3, -3}, {7, -7}, {8, -7}, {12, -7}};
  for (const Case& c : cases) {
    for (int accel : {0, 1}) {
      Pair p(24, 8, accel);
      Ramp(&p, c.shift);
      S_MV mv{99, 99};
      const int best = p.probe.BlockMotionEst(&p.C(8, 0), &p.R(8, 0), 24, 24, &mv, 0, 1, 0, 1);
      EXPECT_EQ(mv.x, c.expectedX) << "shift " << c.shift;
      EXPECT_EQ(mv.y, 0);
      if (c.shift <= 7) {
        EXPECT_EQ(best, 0);
      }
      p.Run();
      EXPECT_EQ(p.field[1].x, c.expectedX);
      EXPECT_EQ(p.field[1].y, 0);
    }
  }
}

TEST(MotionEst, EdgeBlocksStayInsideThePicture) {
  // A 5 x 4 block field over a scene moving in every direction: check the
  // bounds on every edge, for several motions.
  const int w = 40, h = 32;
  struct Motion {
    int dx, dy;
  } motions[] = {{3, 2}, {-3, -2}, {6, -5}, {-6, 5}, {2, 0}, {0, -2}};
  for (const Motion& m : motions) {
    Pair p(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto tex = [](int xx, int yy) { return static_cast<uint8_t>((xx * xx + 3 * yy * yy + xx * yy) >> 2); };
        p.R(x, y) = tex(x + 20, y + 20);
        p.C(x, y) = tex(x + 20 + m.dx, y + 20 + m.dy);
      }
    p.Run();
    const int cols = w / 8, rows = h / 8;
    bool anyMoved = false;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const S_MV mv = p.field[r * cols + c];
        anyMoved |= mv.x != 0 || mv.y != 0;
        EXPECT_LE(std::abs(mv.x), 7);
        EXPECT_LE(std::abs(mv.y), 7);
        if (c == 0) {
          EXPECT_GE(mv.x, 0) << r << "," << c;
        }
        if (c == cols - 1) {
          EXPECT_LE(mv.x, 0) << r << "," << c;
        }
        if (r == 0) {
          EXPECT_GE(mv.y, 0) << r << "," << c;
        }
        if (r == rows - 1) {
          EXPECT_LE(mv.y, 0) << r << "," << c;
        }
      }
    EXPECT_TRUE(anyMoved);
  }
  // One block wide and high: never moves.
  Pair one(8, 8);
  Ramp(&one, 3);
  one.Run();
  EXPECT_EQ(one.field[0].x, 0);
  EXPECT_EQ(one.field[0].y, 0);
}

TEST(MotionEst, FirstRowMovesSideways) {
  // A block in the first block row still moves left and right.
  Pair p(24, 16);
  Ramp(&p, 3);
  p.Run();
  EXPECT_EQ(p.field[1].x, -3);
  EXPECT_EQ(p.field[1].y, 0);
  EXPECT_EQ(p.field[4].x, -3);  // last block row
}

// Interior block of a 24 x 24 picture with an all-zero current picture: the
// SADs are sums of the reference over the displaced block.
TEST(MotionEst, ThresholdsAndBias) {
  struct Case {
    const char* name;
    int zeroSad;    // the raw SAD of the zero vector
    int rightSad;   // the raw SAD two to the right (-1: same as zero)
    bool searches;
    bool movesRight;
  } cases[] = {
      {"959 no search", 959, -1, false, false},
      {"960 searches", 960, -1, true, false},
      {"895 taken", 960, 895, true, true},
      {"896 not taken", 960, 896, true, false},
  };
  for (const Case& c : cases) {
    Pair p(24, 24);
    // The reference is 15 everywhere except where the case lowers it.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) p.R(x, y) = 15;
    if (c.zeroSad == 959) p.R(8, 8) = 14;
    if (c.rightSad >= 0) {
      // Columns 16, 17 of the block rows: 16 pixels summing to rightSad - 720.
      int rest = c.rightSad - 720;
      for (int y = 8; y < 16; ++y)
        for (int x = 16; x < 18; ++x) {
          const int v = rest / ((15 - y) * 2 + (18 - x));
          p.R(x, y) = static_cast<uint8_t>(v);
          rest -= v;
        }
      ASSERT_EQ(rest, 0);
    }
    ASSERT_EQ(FilterProbe::CalcBlockSad(&p.C(8, 8), &p.R(8, 8), 24, 24), c.zeroSad);
    p.probe.m_pfnCalcSad = &CountingSad;
    g_sadCalls = 0;
    S_MV mv{99, 99};
    const int best = p.probe.BlockMotionEst(&p.C(8, 8), &p.R(8, 8), 24, 24, &mv, 0, 0, 0, 0);
    EXPECT_EQ(g_sadCalls > 1, c.searches) << c.name;
    EXPECT_EQ(mv.x > 0, c.movesRight) << c.name;
    if (!c.movesRight) {
      EXPECT_EQ(mv.x, 0) << c.name;
      EXPECT_EQ(mv.y, 0) << c.name;
      EXPECT_EQ(best, c.zeroSad - 64) << c.name;
    }
  }
}

TEST(MotionEst, RightWinsATieWithLeft) {
  // Symmetric about the block: the right and left candidates have equal SADs.
  for (int mirror : {0, 1}) {
    Pair p(32, 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) {
        // Without the right notch, left is the only improvement.
        const bool notch = x == 6 || x == 7 || (!mirror && (x == 16 || x == 17));
        p.R(x, y) = notch ? 0 : 20;
      }
    S_MV mv{99, 99};
    p.probe.BlockMotionEst(&p.C(8, 8), &p.R(8, 8), 32, 32, &mv, 0, 0, 0, 0);
    if (mirror) {
      EXPECT_LT(mv.x, 0);
    } else {
      EXPECT_GT(mv.x, 0);
    }
  }
}

TEST(MotionEst, ComplexityAndGuideSkipTheSearch) {
  Pair p(24, 16);
  Ramp(&p, 3);
  p.probe.m_pfnCalcSad = &CountingSad;

  p.probe.ChangeComplexity(1);
  g_sadCalls = 0;
  p.Run();
  EXPECT_EQ(g_sadCalls, 0);
  for (const S_MV& mv : p.field) EXPECT_TRUE(mv.x == 0 && mv.y == 0);

  p.probe.ChangeComplexity(0);
  std::vector<S_MV> guide(p.field.size(), S_MV{0, 0});
  p.field.assign(p.field.size(), S_MV{5, 5});
  g_sadCalls = 0;
  p.probe.FrameMotionEst2(p.cur, p.ref, p.field.data(), guide.data());
  EXPECT_EQ(g_sadCalls, 0);
  for (const S_MV& mv : p.field) EXPECT_TRUE(mv.x == 0 && mv.y == 0);

  // A non-zero guide entry searches just that block.
  guide[1] = S_MV{1, 0};
  p.probe.FrameMotionEst2(p.cur, p.ref, p.field.data(), guide.data());
  EXPECT_EQ(p.field[1].x, -3);
  EXPECT_EQ(p.field[4].x, 0);
}

TEST(MotionEst, SadKernelsAgreeOnAnyStride) {
  std::mt19937 rng(42);
  std::vector<uint8_t> a(64 * 200), b(64 * 200);
  for (auto& v : a) v = static_cast<uint8_t>(rng());
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  for (int sa : {8, 9, 13, 64, 168, 176, 199})
    for (int sb : {8, 11, 168, 176})
      for (int off = 0; off < 16; off += 5) {
        uint8_t* pa = a.data() + off;
        uint8_t* pb = b.data() + 15 - off;
        EXPECT_EQ(FilterProbe::MMXCalcBlockSad8x8(pa, pb, sa, sb), FilterProbe::CalcBlockSad(pa, pb, sa, sb))
            << sa << " " << sb;
      }
  std::vector<uint8_t> zero(64, 0), full(64, 255);
  EXPECT_EQ(FilterProbe::MMXCalcBlockSad8x8(zero.data(), full.data(), 8, 8), 64 * 255);
}

}  // namespace

namespace {

// The accelerated object's search (SAD inlined) against the plain one: every
// edge-flag combination over smooth moving textures with noise, vectors and
// returned costs.
TEST(MotionEst, AcceleratedSearchEqualsPlain) {
  const int w = 40, h = 40;
  std::mt19937 rng(8);
  for (int trial = 0; trial < 40; ++trial) {
    Pair plain(w, h, 0), accel(w, h, 1);
    const int mx = static_cast<int>(rng() % 15) - 7, my = static_cast<int>(rng() % 15) - 7;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto tex = [](int xx, int yy) { return (xx * 9 + yy * 5 + ((xx * yy) >> 3)) & 255; };
        const uint8_t r = static_cast<uint8_t>(tex(x, y));
        const uint8_t c = static_cast<uint8_t>((tex(x + mx, y + my) + static_cast<int>(rng() % 9)) & 255);
        plain.R(x, y) = accel.R(x, y) = r;
        plain.C(x, y) = accel.C(x, y) = c;
      }
    for (int flags = 0; flags < 16; ++flags) {
      S_MV a{99, 99}, b{99, 99};
      const int ca = plain.probe.BlockMotionEst(&plain.C(16, 16), &plain.R(16, 16), w, w, &a, flags & 1, flags & 2,
                                                flags & 4, flags & 8);
      const int cb = accel.probe.BlockMotionEst(&accel.C(16, 16), &accel.R(16, 16), w, w, &b, flags & 1, flags & 2,
                                                flags & 4, flags & 8);
      ASSERT_EQ(ca, cb) << trial << " flags " << flags;
      ASSERT_EQ(a.x, b.x) << trial << " flags " << flags;
      ASSERT_EQ(a.y, b.y) << trial << " flags " << flags;
    }
  }
}

}  // namespace

namespace {

// A synthetic SAD landscape: the kernel decodes the displacement from the
// reference pointer and looks the cost up, so the search order can be
// checked exactly.
struct Landscape {
  static constexpr int kStride = 64;
  uint8_t buf[kStride * 32] = {};
  uint8_t* Centre() { return buf + 12 * kStride + 24; }
  int cost[17][17];  // [dy + 8][dx + 8]
  int evaluations[17][17] = {};
  Landscape() {
    for (auto& row : cost)
      for (int& c : row) c = 5000;
  }
};
Landscape* g_land = nullptr;

int LandscapeSad(uint8_t*, uint8_t* ref, int, int) {
  const ptrdiff_t off = ref - g_land->Centre();
  const int dy = static_cast<int>((off + 8 * Landscape::kStride + 8) / Landscape::kStride) - 8;
  const int dx = static_cast<int>(off - dy * Landscape::kStride);
  ++g_land->evaluations[dy + 8][dx + 8];
  return g_land->cost[dy + 8][dx + 8];
}

TEST(MotionEst, SearchOrderOnALandscape) {
  struct Step {
    int dx, dy, cost;
  };
  struct Case {
    const char* name;
    int atLeft, atTop, atRight, atBottom;
    std::vector<Step> costs;
    int wantX, wantY, wantBest;
    std::vector<Step> neverEvaluated;  // (dx, dy, unused)
  } cases[] = {
      // First column: right to (2, 0), down to (2, 2); left of (2, 2) would
      // bring x back to 0 and is not evaluated again.
      {"edge column", 1, 0, 0, 0, {{0, 0, 2000}, {2, 0, 1500}, {2, 2, 1000}, {0, 2, 1600}, {2, 3, 900}}, 2, 3, 900,
       {{-2, 0, 0}, {-2, 2, 0}, {-1, 2, 0}}},
      // An improvement to the right excludes the left candidate in the same
      // pass; an improvement down excludes up.
      {"right excludes left", 0, 0, 0, 0, {{0, 0, 2000}, {2, 0, 1500}, {-2, 0, 100}, {0, 2, 1400}, {0, -2, 50}}, 0, 2,
       1400, {{-2, 0, 0}, {0, -2, 0}}},
      // Ties keep the earlier choice: the centre over an equal candidate.
      {"tie keeps centre", 0, 0, 0, 0, {{0, 0, 2000}, {2, 0, 1936}, {-2, 0, 1936}}, 0, 0, 1936, {}},
      // Three passes of step 2, then one of step 1.
      {"three passes", 0, 0, 0, 0,
       {{0, 0, 3000}, {2, 0, 2500}, {4, 0, 2000}, {6, 0, 1500}, {7, 0, 1400}, {8, 0, 10}, {5, 0, 1450}}, 7, 0, 1400,
       {{8, 0, 0}}},
  };
  for (const Case& c : cases) {
    Landscape land;
    g_land = &land;
    for (const Step& s : c.costs) land.cost[s.dy + 8][s.dx + 8] = s.cost;
    FilterProbe probe(0, 0);
    probe.m_pfnCalcSad = &LandscapeSad;
    S_MV mv{99, 99};
    const int best = probe.BlockMotionEst(land.Centre(), land.Centre(), Landscape::kStride, Landscape::kStride, &mv,
                                          c.atLeft, c.atTop, c.atRight, c.atBottom);
    EXPECT_EQ(mv.x, c.wantX) << c.name;
    EXPECT_EQ(mv.y, c.wantY) << c.name;
    EXPECT_EQ(best, c.wantBest) << c.name;
    for (const Step& s : c.neverEvaluated) EXPECT_EQ(land.evaluations[s.dy + 8][s.dx + 8], 0) << c.name;
    if (c.atLeft) {
      EXPECT_EQ(land.evaluations[2 + 8][0 + 8], 1) << "(0, 2) only as the first pass's down candidate";
    }
    g_land = nullptr;
  }
}

}  // namespace

namespace {

// Every level's block search against the plain one: the same vector and
// cost for textured blocks displaced by a random vector (so the descent
// takes several passes), and for noise, with every combination of picture
// edges.  The reference plane holds exactly the columns and rows the window
// can reach, so a search reading outside it shows under the address checker.
TEST(MotionEst, EveryLevelSearchEqualsPlain) {
  std::mt19937 rng(8);
  for (const zc::DenoiseKernels* k : zctest::VectorTables(zc::DenoiseKernelsFor)) {
    SCOPED_TRACE(zc::SimdLevelName(k->level));
    for (int edges = 0; edges < 16; ++edges) {
      const bool left = edges & 1, right = edges & 2, top = edges & 4, bottom = edges & 8;
      const int bx = left ? 0 : 8, by = top ? 0 : 8;
      const int w = bx + (right ? 8 : 16), h = by + (bottom ? 8 : 16);
      for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> ref(static_cast<size_t>(w) * h), cur(64);
        const int fx = 1 + static_cast<int>(rng() % 5), fy = 1 + static_cast<int>(rng() % 5);
        const int phase = static_cast<int>(rng() % 256);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ref[y * w + x] = static_cast<uint8_t>(trial % 4 == 0 ? rng() : (x * x * fx + y * y * fy + x * y + phase) & 255);
        const int minX = left ? 0 : -8, maxX = right ? 0 : 8, minY = top ? 0 : -8, maxY = bottom ? 0 : 8;
        // A displacement inside the window, or 0 (always allowed).
        auto pick = [&](int lo, int hi) {
          lo = lo == 0 ? 0 : lo + 1;
          hi = hi == 0 ? 0 : hi - 1;
          return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
        };
        const int dx = pick(minX, maxX), dy = pick(minY, maxY);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) {
            const int v = ref[(by + dy + y) * w + bx + dx + x] + static_cast<int>(rng() % 9) - 4;
            cur[y * 8 + x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
          }
        const uint8_t* r = ref.data() + by * w + bx;
        int16_t wx = 99, wy = 99, gx = 99, gy = 99;
        const int want = zc::BlockSearch_C(cur.data(), r, 8, w, minX, maxX, minY, maxY, &wx, &wy);
        const int got = k->search(cur.data(), r, 8, w, minX, maxX, minY, maxY, &gx, &gy);
        ASSERT_EQ(want, got) << "edges " << edges << " trial " << trial;
        ASSERT_EQ(wx, gx) << "edges " << edges << " trial " << trial;
        ASSERT_EQ(wy, gy) << "edges " << edges << " trial " << trial;
      }
    }
  }
}

}  // namespace

namespace {

// The zero-vector SADs of a run of blocks against the plain SAD of each
// block: every count up to 20 (the tails of a register of eight blocks),
// rows wider than the run, and nothing written past the run's entries.
TEST(MotionEst, ZeroSadsEqualPlainSads) {
  std::mt19937 rng(12);
  for (const zc::DenoiseKernels* k : zctest::VectorTables(zc::DenoiseKernelsFor)) {
    if (!k->zeroSads) {
      continue;
    }
    SCOPED_TRACE(zc::SimdLevelName(k->level));
    for (int blocks = 1; blocks <= 20; ++blocks) {
      const int stride = 8 * blocks + 3;
      std::vector<uint8_t> cur(static_cast<size_t>(stride) * 8), ref(cur.size());
      for (size_t i = 0; i < cur.size(); ++i) {
        cur[i] = static_cast<uint8_t>(rng());
        ref[i] = static_cast<uint8_t>(blocks % 2 ? rng() : cur[i] + rng() % 5);
      }
      std::vector<int> got(blocks + 1, -1);
      k->zeroSads(cur.data(), ref.data(), stride, blocks, got.data());
      for (int b = 0; b < blocks; ++b)
        ASSERT_EQ(got[b], zc::CalcBlockSad_C(cur.data() + 8 * b, ref.data() + 8 * b, stride, stride))
            << "blocks " << blocks << " block " << b;
      ASSERT_EQ(got[blocks], -1) << "blocks " << blocks;
    }
  }
}

}  // namespace

namespace {

// Still and moving blocks mixed at random along block rows of more than 64
// blocks: every level finds the plain level's field.
TEST(MotionEst, MixedStillAndMovingBlocksEveryLevel) {
  const int w = 8 * 75, h = 32;
  std::mt19937 rng(21);
  std::vector<uint8_t> tex(static_cast<size_t>(w + 16) * (h + 16));
  for (size_t i = 0; i < tex.size(); ++i) tex[i] = static_cast<uint8_t>(((i * i) >> 3) + rng() % 64);
  std::vector<bool> moving(static_cast<size_t>(w / 8) * (h / 8));
  for (size_t i = 0; i < moving.size(); ++i) moving[i] = rng() & 1;
  auto fill = [&](Pair& p) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        p.R(x, y) = tex[static_cast<size_t>(y + 8) * (w + 16) + x + 8];
        const bool m = moving[static_cast<size_t>(y / 8) * (w / 8) + x / 8];
        p.C(x, y) = tex[static_cast<size_t>(y + 8 + (m ? 1 : 0)) * (w + 16) + x + 8 + (m ? 2 : 0)];
      }
  };
  Pair plain(w, h, 0);
  fill(plain);
  plain.Run();
  for (int word : {1, static_cast<int>(1 | E_CpuLevel_256), static_cast<int>(1 | E_CpuLevel_128)}) {
    Pair p(w, h, word);
    fill(p);
    p.Run();
    for (size_t i = 0; i < p.field.size(); ++i)
      ASSERT_TRUE(p.field[i].x == plain.field[i].x && p.field[i].y == plain.field[i].y) << "word " << word << " block " << i;
  }
}

}  // namespace
