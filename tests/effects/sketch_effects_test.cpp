/*
 * Compares the box blur and effect types 3 and 6 with slow references that use plain integer
 * arithmetic. RefSketch inverts the luma, blurs it with BruteBox, dodges with the result, then
 * applies curves and masks. RunSketch runs a variant on a guarded copy of the frame with random
 * scratch planes, and ExpectMatches compares the two results, allowing for the variant's fourth
 * byte. Other tests use uniform frames or extreme masks with results known in advance, and the
 * last one passes the vector kernels straight to the frame functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "effects/sketch_effects.h"
#include "effects/sketch_box_rows.h"
#include "effects/sketch_effects_kernels.h"
#include "support/effect_scene.h"
#include "effect_variants.h"
#include "support/guarded.h"

namespace {

// ---- Brute-force references, written from the definitions -----------------

std::vector<uint8_t> BruteBox(const std::vector<uint8_t>& in, int W, int H, int k) {
  // Starting from a copy keeps the border: only pixels whose whole k x k window lies inside the
  // plane are replaced. If W or H is below k the loops do not run and the plane comes back
  // unchanged.
  std::vector<uint8_t> out = in;
  const int r = (k - 1) / 2;
  // The division is a multiplication by a rounded-down reciprocal. As M * k * k stays below 2^32,
  // a window of equal values v > 0 gives v - 1: for k = 29 and v = 200 the sum is 168200 and the
  // result 199.
  const uint64_t M = 0xFFFFFFFFull / (static_cast<uint64_t>(k) * k);
  for (int y = r; y <= H - 1 - r; ++y)
    for (int x = r; x <= W - 1 - r; ++x) {
      uint64_t s = 0;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) s += in[static_cast<size_t>(y + j) * W + x + i];
      out[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>((s * M) >> 32);
    }
  return out;
}

// Linear interpolation between 16 knots spaced 16 apart, for x from 0 to 255. From 240 on the last
// knot is held, which also keeps the index + 1 inside the table. With k6 and x = 127: 103 + ((25 *
// 15) >> 4) = 126.
int Knot(const int (&K)[16], int x) {
  if (x >= 240) return K[15];
  return K[x >> 4] + (((K[(x >> 4) + 1] - K[x >> 4]) * (x & 15)) >> 4);
}
// Type 3 uses k3Pre ahead of the blend with the source pixel and the B, G and R tables after mask
// 0; k6 belongs to type 6. k3Pre stays 0 up to x = 96.
const int k3Pre[16] = {0, 0, 0, 0, 0, 0, 0, 21, 47, 74, 100, 126, 152, 178, 204, 230};
const int k3B[16] = {51, 55, 59, 63, 71, 81, 93, 109, 131, 150, 171, 187, 200, 208, 214, 218};
const int k3G[16] = {0, 5, 13, 27, 46, 72, 98, 127, 155, 181, 204, 222, 236, 245, 250, 253};
const int k3R[16] = {0, 5, 12, 24, 43, 66, 92, 121, 149, 175, 199, 218, 231, 242, 248, 251};
const int k6[16] = {0, 2, 9, 21, 37, 56, 79, 103, 128, 152, 176, 199, 218, 234, 246, 253};

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// The weights add up to 255, not 256, so a grey v > 0 has luma v - 1 and white gives 254.
int RefLuma(int b, int g, int r) { return Clamp((29 * b + 150 * g + 76 * r) >> 8); }
// The test for d = 255 avoids a division by zero. For a = 100 and d = 154: 65535 / 101 = 648, and
// (100 * 648) >> 8 = 253.
int RefDodge(int a, int d) { return d == 255 ? 255 : std::min(255, (a * (65535 / (255 - d))) >> 8); }
// The mask is both the weight and the colour laid over s, so m = 0 gives nearly s and m = 255
// gives 254.
int RefMaskOver(int s, int m) { return Clamp(((255 - m) * s + m * m) >> 8); }

// Type 6 from t = Curve6[x] on.
int Ref6FromT(int t, int m0, int m1) {
  // The weights 50 + 78 and 80 + 48 each add up to 128, hence the shifts by 7. With t = 253 and
  // both masks 0, u = 19734 >> 7 = 154, q = (255 * 101) >> 8 = 100, and the result is (155 * 80 +
  // 154 * 48) >> 7 = 154.
  const int u = (((m0 * t) >> 8) * 50 + t * 78) >> 7;
  const int q = ((255 - m1) * (255 - u)) >> 8;
  return Clamp(((255 - q) * 80 + u * 48) >> 7);
}

// Reference of a whole frame; fourth byte kept.
std::vector<uint8_t> RefSketch(bool type3, const std::vector<uint8_t>& frame, const std::vector<uint8_t>& m0,
                               const std::vector<uint8_t>& m1, int W, int H) {
  const size_t n = static_cast<size_t>(W) * H;
  std::vector<uint8_t> grey(n), out = frame;
  for (size_t p = 0; p < n; ++p) grey[p] = static_cast<uint8_t>(255 - RefLuma(frame[4 * p], frame[4 * p + 1], frame[4 * p + 2]));
  // The window size differs by type, so the unblurred border is 24 pixels wide for type 3 and 14
  // for type 6.
  const std::vector<uint8_t> d = BruteBox(grey, W, H, type3 ? 49 : 29);
  for (size_t p = 0; p < n; ++p) {
    const int B0 = frame[4 * p], G0 = frame[4 * p + 1], R0 = frame[4 * p + 2];
    const int Y = RefLuma(B0, G0, R0);
    if (!type3) {
      // Type 6 reads both masks at their first byte and writes one grey value to the three colour
      // channels.
      const int o = Ref6FromT(Knot(k6, RefDodge(Y, d[p])), m0[4 * p], m1[4 * p]);
      out[4 * p] = out[4 * p + 1] = out[4 * p + 2] = static_cast<uint8_t>(o);
      continue;
    }
    // Blue is dodged from its own value, while green and red share the pre-curve of the undodged
    // luma. The blend below weights these 15 to 113 with the source channel.
    const int tb = Knot(k3Pre, RefDodge(B0, d[p]));
    const int ty = Knot(k3Pre, Y);
    const int u[3] = {Clamp((tb * 15 + B0 * 113) >> 7), Clamp((ty * 15 + G0 * 113) >> 7),
                      Clamp((ty * 15 + R0 * 113) >> 7)};
    const int(*curves[3])[16] = {&k3B, &k3G, &k3R};
    for (int c = 0; c < 3; ++c) {
      const int v = (m0[4 * p + c] * u[c]) >> 8;
      out[4 * p + c] = static_cast<uint8_t>(RefMaskOver(Knot(*curves[c], v), m1[4 * p + c]));
    }
  }
  return out;
}

// ---- Running an effect with guarded frame and planes ----------------------

struct Planes {
  // One block holds four planes of 4 * n bytes back to back; the extra 64 bytes leave room to
  // round the start up to a 64-byte boundary. Later planes share that alignment only if n is a
  // multiple of 16. The pointers refer to this object's block, so a copied Planes would still
  // point into the original.
  explicit Planes(int W, int H) : n(static_cast<size_t>(W) * H), block(16 * n + 64) {
    const uintptr_t base = (reinterpret_cast<uintptr_t>(block.data()) + 63) & ~uintptr_t(63);
    for (int i = 0; i < 4; ++i) mp.planes[i] = reinterpret_cast<uint8_t*>(base) + i * 4 * n;
  }
  // Must stay declared before block, whose size is computed from it during construction.
  size_t n;
  std::vector<uint8_t> block;
  DFS::MaskPlanes mp;
};

// One form of an effect to run; alpha255 says that it writes 255 to the fourth byte instead of
// keeping it.
struct Variant {
  std::string name;
  DFS::FrameFunc f;
  bool alpha255;
};
std::vector<Variant> VariantsOf(int type) {
  std::vector<Variant> v;
  for (const zctest::EffectFn& f : zctest::EffectFns(type)) v.push_back({f.name, f.fn, f.vector});
  return v;
}
const std::vector<Variant> k3Variants = VariantsOf(3);
const std::vector<Variant> k6Variants = VariantsOf(6);

std::vector<uint8_t> RunSketch(const Variant& v, const std::vector<uint8_t>& frame, const std::vector<uint8_t>& m0,
                         const std::vector<uint8_t>& m1, int W, int H, size_t offset, uint32_t scratchSeed) {
  Planes pl(W, H);
  std::memcpy(pl.mp.planes[0], m0.data(), m0.size());
  std::memcpy(pl.mp.planes[1], m1.data(), m1.size());
  // Planes 2 and 3 are adjacent, so 8 * n bytes cover both.
  zctest::FillRandom(pl.mp.planes[2], 8 * pl.n, scratchSeed);  // scratch content is undefined
  // The offset shifts the frame to test unaligned data, and the guards around it reveal writes
  // outside.
  zctest::GuardedBuffer g(frame.size(), offset);
  std::memcpy(g.data(), frame.data(), frame.size());
  v.f(g.data(), W, H, &pl.mp);
  std::string where;
  EXPECT_TRUE(g.GuardsIntact(&where)) << v.name << " " << W << "x" << H << ": " << where;
  // The masks are inputs and have to survive the call byte for byte.
  EXPECT_EQ(0, std::memcmp(pl.mp.planes[0], m0.data(), m0.size())) << v.name << " wrote mask 0";
  EXPECT_EQ(0, std::memcmp(pl.mp.planes[1], m1.data(), m1.size())) << v.name << " wrote mask 1";
  return std::vector<uint8_t>(g.data(), g.data() + frame.size());
}

// Colour bytes equal the reference; the fourth byte kept (plain) or 255.
void ExpectMatches(const Variant& v, const std::vector<uint8_t>& got, const std::vector<uint8_t>& ref,
                   const std::vector<uint8_t>& in, int W, int H) {
  // Stops at the first wrong byte, so a broken variant reports one failure per frame rather than
  // thousands.
  for (size_t i = 0; i < got.size(); ++i) {
    const int want = (i & 3) == 3 ? (v.alpha255 ? 255 : in[i]) : ref[i];
    if (got[i] != want) {
      ADD_FAILURE() << v.name << " " << W << "x" << H << " pixel " << i / 4 << " byte " << i % 4 << ": got "
                    << int(got[i]) << " want " << want;
      return;
    }
  }
}

// ---- BoxMean ----------------------------------------------------------------

TEST(BoxMean, MatchesBruteForceWindowSums) {
  const std::vector<const zc::SketchKernels*> levels = zctest::LevelTables(zc::SketchKernelsFor);
  const int sizes[][2] = {{1, 1},   {3, 3},  {2, 7},   {4, 3},   {28, 60}, {29, 29}, {30, 31}, {31, 40},
                          {45, 33}, {48, 64}, {49, 49}, {50, 52}, {57, 50}, {64, 49}, {97, 55}, {133, 70}};
  uint32_t seed = 1;
  for (int k : {3, 29, 49})
    for (const auto& s : sizes) {
      const int W = s[0], H = s[1];
      std::vector<uint8_t> plane(static_cast<size_t>(W) * H);
      zctest::FillRandom(plane.data(), plane.size(), seed++);
      if (seed % 3 == 0)
        for (auto& b : plane) b = b & 1 ? 255 : 254;  // extremes near the 16-bit sums' top
      const std::vector<uint8_t> want = BruteBox(plane, W, H, k);

      // BoxMean works in place, so it gets its own copy of the plane and a work buffer of the size
      // it asks for.
      std::vector<uint8_t> got = plane, work(zc::BoxMeanWorkSize(W, H));
      zc::BoxMean(got.data(), W, H, k, work.data());
      ASSERT_EQ(zctest::FirstDiff(got.data(), want.data(), got.size()), -1) << W << "x" << H << " k" << k;

      for (const zc::SketchKernels* level : levels) {
        std::vector<uint8_t> rows(plane.size()), rowBuf(W);
        std::vector<uint16_t> col(W);
        // Rows reach the callback one by one with a buffer for a single row, so they are copied
        // out at once. As rows starts as zeros, a border row that is never delivered also shows up
        // as a difference.
        zc::BoxMeanRows(plane.data(), W, H, k, level->box, col.data(), rowBuf.data(), [&](int y, const uint8_t* d) {
          std::memcpy(rows.data() + static_cast<size_t>(y) * W, d, W);
        });
        ASSERT_EQ(zctest::FirstDiff(rows.data(), want.data(), rows.size()), -1)
            << zc::SimdLevelName(level->level) << " " << W << "x" << H << " k" << k;
      }
    }
}

TEST(BoxMean, UniformWindowGivesOneLessAndBorderKept) {
  // The radius is 14, so the interior is x = 14 to 25 and y = 14 to 20; the pixel checked at (25,
  // 20) is its last one.
  const int W = 40, H = 35, k = 29;
  std::vector<uint8_t> plane(W * H, 200), work(zc::BoxMeanWorkSize(W, H));
  plane[0] = 7;  // a border pixel inside every window of the top-left interior pixel
  zc::BoxMean(plane.data(), W, H, k, work.data());
  EXPECT_EQ(plane[0], 7);
  EXPECT_EQ(plane[13 * W + 20], 200);   // border row
  EXPECT_EQ(plane[20 * W + 30], 200);   // border column
  EXPECT_EQ(plane[20 * W + 25], 199);   // interior, window of equal values
  EXPECT_LE(plane[14 * W + 14], 199);
}

// ---- Types 3 and 6 ----------------------------------------------------------

TEST(Sketch, VariantsMatchReferenceOverSizes) {
  // Below, at and above 29 and 49; widths that are not multiples of 4 or 8;
  // pixel counts that are not multiples of 16; unaligned frames.
  const int sizes[][2] = {{1, 1},  {7, 3},   {28, 30}, {29, 29}, {30, 28}, {33, 31}, {48, 50},
                          {49, 49}, {50, 48}, {51, 53}, {64, 64}, {83, 57}, {120, 67}};
  uint32_t seed = 100;
  for (bool type3 : {false, true})
    for (const auto& s : sizes) {
      const int W = s[0], H = s[1];
      const size_t bytes = 4 * static_cast<size_t>(W) * H;
      std::vector<uint8_t> frame(bytes), m0(bytes), m1(bytes);
      zctest::FillRandom(frame.data(), bytes, seed++);
      zctest::FillRandom(m0.data(), bytes, seed++);
      zctest::FillRandom(m1.data(), bytes, seed++);
      // The seed grows by 3 per size, so its parity flips and smooth frames alternate with random
      // ones.
      if (seed % 2) {
        // Smooth areas so that dodge values near 255 occur.
        for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<uint8_t>(120 + (frame[i] & 15));
      }
      const auto ref = RefSketch(type3, frame, m0, m1, W, H);
      const std::vector<Variant>& vs = type3 ? k3Variants : k6Variants;
      for (size_t vi = 0; vi < vs.size(); ++vi) {
        const auto got = RunSketch(vs[vi], frame, m0, m1, W, H, static_cast<size_t>(seed % 13), seed);
        ExpectMatches(vs[vi], got, ref, frame, W, H);
      }
    }
}

std::vector<uint8_t> Uniform(int W, int H, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  std::vector<uint8_t> f(4 * static_cast<size_t>(W) * H);
  zctest::FillPixels(f, b, g, r, a);
  return f;
}

// A uniform frame of luma Y: interior pixels dodge with 254 - Y, border
// pixels with 255 - Y, which gives x = 255 and Curve6[255] = 253 whatever Y.
TEST(Sketch, Type6UniformFrameDodgeAndBorder) {
  const int W = 64, H = 48;
  // Pairs of luma Y and the dodge result for an interior pixel; for Y = 1, 65535 / 2 = 32767 and
  // 32767 >> 8 = 127.
  const int cases[][2] = {{1, 127}, {10, 232}, {100, 253}, {200, 254}};
  const std::vector<uint8_t> m0(4 * W * H, 0), m1(4 * W * H, 0);
  const int border = Ref6FromT(253, 0, 0);
  for (const auto& c : cases) {
    const int v = c[0] + 1;  // Luma(v, v, v) = v - 1
    const auto frame = Uniform(W, H, v, v, v, 77);
    for (const Variant& var : k6Variants) {
      const auto out = RunSketch(var, frame, m0, m1, W, H, 0, 5);
      EXPECT_EQ(RefDodge(c[0], 254 - c[0]), c[1]);
      // With radius 14 the interior is x = 14 to 49 and y = 14 to 33. The pixel (30, 20) lies
      // inside it; (40, 3), (0, 0) and (60, 30) lie in the border.
      const size_t inner = 4 * (20 * W + 30), edge = 4 * (3 * W + 40), corner = 0, side = 4 * (30 * W + 60);
      EXPECT_EQ(out[inner], Ref6FromT(Knot(k6, c[1]), 0, 0)) << var.name << " Y" << c[0];
      for (size_t p : {edge, corner, side}) {
        EXPECT_EQ(out[p], border) << var.name << " Y" << c[0];
        EXPECT_EQ(out[p + 1], out[p]);
        EXPECT_EQ(out[p + 2], out[p]);
        EXPECT_EQ(out[p + 3], var.alpha255 ? 255 : 77);
      }
    }
  }
}

TEST(Sketch, Type6DarkPixelStaysDark) {
  const int W = 61, H = 61;
  auto frame = Uniform(W, H, 200, 200, 200, 0);
  const size_t c = 4 * (30 * W + 30);
  // The dark pixel has luma 9 against a blurred value of 56, so it dodges to (9 * 329) >> 8 = 11,
  // near the bottom of the curve. Its bright neighbours reach 255.
  frame[c] = frame[c + 1] = frame[c + 2] = 10;
  const std::vector<uint8_t> m0(4 * W * H, 255), m1(4 * W * H, 0);
  for (const Variant& var : k6Variants) {
    const auto out = RunSketch(var, frame, m0, m1, W, H, 3, 9);
    EXPECT_LT(out[c], 60) << var.name;
    EXPECT_GT(out[c + 8], 200) << var.name;
  }
}

TEST(Sketch, Type3MaskExtremes) {
  const int W = 70, H = 55;  // blurred interior and border band
  std::vector<uint8_t> frame(4 * W * H);
  zctest::FillRandom(frame.data(), frame.size(), 33);
  const std::vector<uint8_t> black(4 * W * H, 0), white(4 * W * H, 255);
  for (const Variant& var : k3Variants) {
    // A black mask 0 brings all channels to 0 before the final curves, whose first entries are 51,
    // 0 and 0. Mask 1 then turns 51 into (255 * 51) >> 8 = 50 when black, or everything into 254
    // when white, whatever the frame holds.
    const auto b = RunSketch(var, frame, black, black, W, H, 1, 2);
    const auto w = RunSketch(var, frame, black, white, W, H, 5, 3);
    for (size_t p = 0; p < frame.size(); p += 4) {
      ASSERT_EQ(b[p], 50) << var.name;
      ASSERT_EQ(b[p + 1], 0) << var.name;
      ASSERT_EQ(b[p + 2], 0) << var.name;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(w[p + c], 254) << var.name;
      ASSERT_EQ(b[p + 3], var.alpha255 ? 255 : frame[p + 3]) << var.name;
    }
  }
  EXPECT_EQ(zc::MaskOver(51, 0), 50);
  EXPECT_EQ(zc::MaskOver(0, 255), 254);
}

// Nothing carries over between frames through the spare planes: running a
// frame after another gives the same result as running it alone.
TEST(Sketch, NoStateBetweenFrames) {
  const int W = 60, H = 52;
  const size_t bytes = 4 * W * H;
  std::vector<uint8_t> a(bytes), b(bytes), m0(bytes), m1(bytes);
  zctest::FillRandom(a.data(), bytes, 1);
  zctest::FillRandom(b.data(), bytes, 2);
  zctest::FillRandom(m0.data(), bytes, 3);
  zctest::FillRandom(m1.data(), bytes, 4);
  for (const std::vector<Variant>* set : {&k3Variants, &k6Variants})
    for (size_t vi = 0; vi < set->size(); ++vi) {
      // The same planes serve all three runs: b is processed once after a, and once after the
      // scratch planes are overwritten with 0x5A. Any read of old scratch data could make the two
      // results differ.
      Planes pl(W, H);
      std::memcpy(pl.mp.planes[0], m0.data(), bytes);
      std::memcpy(pl.mp.planes[1], m1.data(), bytes);
      std::vector<uint8_t> fa = a, fb = b, fb2 = b;
      (*set)[vi].f(fa.data(), W, H, &pl.mp);
      (*set)[vi].f(fb.data(), W, H, &pl.mp);
      std::memset(pl.mp.planes[2], 0x5A, 8 * pl.n);
      (*set)[vi].f(fb2.data(), W, H, &pl.mp);
      EXPECT_EQ(zctest::FirstDiff(fb.data(), fb2.data(), bytes), -1) << (*set)[vi].name;
    }
}

}  // namespace

namespace {

// Every kernel level through the whole effect with the variants' fourth byte.
TEST(Sketch, EveryKernelLevelMatchesReference) {
  // The first size is smaller than both windows, so nothing is blurred; 49 x 49 leaves type 3 a
  // single interior pixel.
  const int sizes[][2] = {{15, 17}, {49, 49}, {66, 51}, {95, 50}};
  uint32_t seed = 500;
  for (const auto& s : sizes) {
    const int W = s[0], H = s[1];
    const size_t bytes = 4 * static_cast<size_t>(W) * H;
    std::vector<uint8_t> frame(bytes), m0(bytes), m1(bytes);
    zctest::FillRandom(frame.data(), bytes, seed++);
    zctest::FillRandom(m0.data(), bytes, seed++);
    zctest::FillRandom(m1.data(), bytes, seed++);
    for (bool type3 : {false, true}) {
      const auto ref = RefSketch(type3, frame, m0, m1, W, H);
      for (const zc::SketchKernels* kern : zctest::VectorTables(zc::SketchKernelsFor)) {
        Planes pl(W, H);
        std::memcpy(pl.mp.planes[0], m0.data(), bytes);
        std::memcpy(pl.mp.planes[1], m1.data(), bytes);
        std::vector<uint8_t> out = frame;
        const zc::MaskPlanesView v = {pl.mp.planes[0], pl.mp.planes[1], pl.mp.planes[2]};
        if (type3)
          zc::SketchFrame3(out.data(), W, H, v, *kern, true);
        else
          zc::SketchFrame6(out.data(), W, H, v, *kern, true);
        // ExpectMatches uses only the name and the fourth-byte flag, so no function is needed; the
        // flag agrees with the true passed to the frame functions.
        const Variant tag = {zc::SimdLevelName(kern->level), nullptr, true};
        ExpectMatches(tag, out, ref, frame, W, H);
      }
    }
  }
}

}  // namespace
