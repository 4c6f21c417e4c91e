// Packed RGB -> planar 4:2:0: worked colours, an independent per-block
// model over odd sizes, flip, fourth bytes, and every vector kernel against
// the plain one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "convert/rgb_to_yv12_kernels.h"
#include "frame/cpu.h"
#include "support/guarded.h"
#include "support/levels.h"

namespace {

using zc::PackedYv12RowFn;
using zc::RgbYv12Kernels;
using zctest::GuardedBuffer;
using zctest::TailSource;

// The five trailing ints are luma stride, chroma stride, width, height and flip, in the order that
// Planes::Run passes them.
typedef void (*PublicFn)(const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int);

// Only k555 and k565 are told apart in Decode and Encode; k4 and k3 both go by the byte positions
// in Format.
enum Kind { k4, k3, k555, k565 };

// One row per format serves both kinds of test: fn is the public entry point, while kernel is a
// pointer to member that picks this format's row function out of the table of whichever level is
// being tested.
struct Format {
  const char* name;
  PublicFn fn;
  PackedYv12RowFn RgbYv12Kernels::*kernel;
  Kind kind;
  int bytes;
  // Offsets within one pixel. An xPos of -1 means that there is no fourth byte; the two word
  // formats leave the other three at 0 because their channels come from bit fields.
  int rPos, gPos, bPos, xPos;  // byte formats
};

const Format kFormats[] = {
    {"XRGB", &XRGBToYV12, &RgbYv12Kernels::xrgb, k4, 4, 1, 2, 3, 0},
    {"RGBX", &RGBXToYV12, &RgbYv12Kernels::rgbx, k4, 4, 0, 1, 2, 3},
    {"XBGR", &XBGRToYV12, &RgbYv12Kernels::xbgr, k4, 4, 3, 2, 1, 0},
    {"RGB555", &RGB555ToYV12, &RgbYv12Kernels::rgb555, k555, 2, 0, 0, 0, -1},
    {"RGB565", &RGB565ToYV12, &RgbYv12Kernels::rgb565, k565, 2, 0, 0, 0, -1},
    {"RGB32", &MMXRGB32ToYV12, &RgbYv12Kernels::rgb32, k4, 4, 2, 1, 0, 3},
    {"RGB24", &MMXRGB24ToYV12, &RgbYv12Kernels::rgb24, k3, 3, 2, 1, 0, -1},
};

struct Rgb { int r, g, b; };

// Gives the channels as the model expects them, with 5 and 6-bit fields shifted up to 8 bits: word
// 0x7C00 in 555 becomes red 248, green 0, blue 0. Reading two bytes up front is fine for every
// kind, as the smallest pixel has two.
Rgb Decode(const Format& f, const uint8_t* p) {
  const int w = p[0] | (p[1] << 8);
  switch (f.kind) {
    case k555: return {(w >> 7) & 248, (w >> 2) & 248, (w & 31) << 3};
    case k565: return {(w >> 8) & 248, (w >> 3) & 252, (w & 31) << 3};
    default: return {p[f.rPos], p[f.gPos], p[f.bPos]};
  }
}

// Writes one pixel of 8-bit channels (exact for 5/6-bit formats only when the
// low bits are 0); x is the fourth byte.
void Encode(const Format& f, uint8_t* p, Rgb c, uint8_t x) {
  if (f.kind == k555 || f.kind == k565) {
    // Drops the low bits of each channel: {248, 252, 248} in 565 packs to 31, 63 and 31, the word
    // 0xFFFF. A 255 also packs to a full field and decodes as 248 or 252.
    const int w = f.kind == k555 ? ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)
                                 : ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    return;
  }
  p[f.rPos] = static_cast<uint8_t>(c.r);
  p[f.gPos] = static_cast<uint8_t>(c.g);
  p[f.bPos] = static_cast<uint8_t>(c.b);
  if (f.xPos >= 0) p[f.xPos] = x;
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 gives -(1024 / 1024) =
// -1 instead of 0, and -1024 gives -(2047 / 1024) = -1. The chroma sums are often negative, so the
// difference shows in the expected bytes.
int FloorDiv1024(int v) { return v >= 0 ? v / 1024 : -((-v + 1023) / 1024); }

// Planes with padded strides inside guarded buffers, prefilled with a pattern.
struct Planes {
  // These must stay declared before the buffers: members are initialised in declaration order, and
  // the buffer sizes are computed from the strides and ch. Odd sizes round up, so a width of 7 has
  // 4 chroma columns.
  int w, h, cw, ch, yStride, uvStride;
  GuardedBuffer y, u, v;
  Planes(int width, int height, int pad, size_t offset)
      : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2), yStride(width + pad),
        uvStride(cw + pad), y(static_cast<size_t>(yStride) * h, offset, 0x3C),
        u(static_cast<size_t>(uvStride) * ch, offset, 0x3C), v(static_cast<size_t>(uvStride) * ch, offset, 0x3C) {}
  void Run(PublicFn fn, const uint8_t* src, int srcStride, int flip) {
    fn(src, srcStride, y.data(), u.data(), v.data(), yStride, uvStride, w, h, flip);
  }
  // Takes a row function instead of a public entry point, which lets a test choose the level
  // itself.
  void Run(PackedYv12RowFn row, const uint8_t* src, int srcStride, int flip) {
    zc::PackedToYv12Picture(row, src, srcStride, y.data(), u.data(), v.data(), yStride, uvStride, w, h, flip);
  }
  // Every byte outside the picture still holds the pattern, guards intact.
  void ExpectConfined() const {
    // The padding check covers the columns between width and stride, the guards what lies around
    // each buffer. With a pad of 0 there are no such columns and the guards alone do the work.
    EXPECT_TRUE(zctest::PaddingIntact(y.data(), yStride, w, h, 0x3C));
    EXPECT_TRUE(zctest::PaddingIntact(u.data(), uvStride, cw, ch, 0x3C));
    EXPECT_TRUE(zctest::PaddingIntact(v.data(), uvStride, cw, ch, 0x3C));
    std::string where;
    EXPECT_TRUE(y.GuardsIntact(&where)) << where;
    EXPECT_TRUE(u.GuardsIntact(&where)) << where;
    EXPECT_TRUE(v.GuardsIntact(&where)) << where;
  }
};

TEST(RgbToYv12, SolidColours) {
  struct Case { const char* format; Rgb colour; int y, u, v; };
  // Pure red shows the arithmetic. Y is (66 * 255 >> 8) + 16 = 65 + 16 = 81. The chroma sums run
  // over four pixels, so red counts 1020: U is -38760 / 1024 rounded down to -38, plus 128, which
  // is 90; V is 114240 / 1024 = 111, plus 128, which is 239.
  const Case cases[] = {
      {"XRGB", {0, 0, 0}, 16, 128, 128},      {"RGBX", {255, 255, 255}, 235, 128, 128},
      {"XBGR", {255, 0, 0}, 81, 90, 239},     {"RGB32", {255, 0, 0}, 81, 90, 239},
      {"RGB24", {255, 0, 0}, 81, 90, 239},    {"RGB32", {255, 255, 255}, 235, 128, 128},
      {"RGB555", {248, 248, 248}, 229, 128, 128},  // word 0x7FFF
      {"RGB565", {248, 252, 248}, 231, 126, 126},  // word 0xFFFF
      {"RGB555", {0, 0, 0}, 16, 128, 128},
  };
  for (const Case& c : cases) {
    const Format* f = nullptr;
    for (const Format& g : kFormats)
      if (std::string(g.name) == c.format) f = &g;
    // Stops the test on a name that is not in kFormats, before f is dereferenced.
    ASSERT_NE(f, nullptr);
    SCOPED_TRACE(c.format);
    // Width 6, height 4: 6 x 4 luma, 3 x 2 chroma, nothing else.
    std::vector<uint8_t> src(6 * 4 * f->bytes);
    for (int i = 0; i < 24; ++i) Encode(*f, &src[i * f->bytes], c.colour, 0x99);
    // Confirms that Encode produced 0x7FFF, then sets the top bit in all 24 pixels; the expected
    // bytes stay the same.
    if (f->kind == k555 && c.colour.r == 248) {
      EXPECT_EQ(src[0] | (src[1] << 8), 0x7C00 | 0x3E0 | 0x1F);
      for (int i = 0; i < 24; ++i) src[2 * i + 1] |= 0x80;  // bit 15 is ignored
    }
    // White in 565 is not neutral, since green reaches 252 and the others 248. U is -74 * 16 =
    // -1184 over 1024, rounded down to -2, hence 126; V is -94 * 16 = -1504, which also gives -2
    // and 126.
    if (f->kind == k565 && c.colour.g == 252) {
      EXPECT_EQ(src[0] | (src[1] << 8), 0xFFFF);
    }
    // Pad 5 gives strides of 11 and 8, and the buffers start at offset 3, so neither rows nor
    // pointers are aligned.
    Planes p(6, 4, 5, 3);
    p.Run(f->fn, src.data(), 6 * f->bytes, 0);
    for (int r = 0; r < 4; ++r)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(p.y.data()[r * p.yStride + x], c.y);
    for (int r = 0; r < 2; ++r)
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(p.u.data()[r * p.uvStride + x], c.u);
        EXPECT_EQ(p.v.data()[r * p.uvStride + x], c.v);
      }
    p.ExpectConfined();
  }
}

// The block model written from the formulas: a missing column or row of a
// last block repeats its neighbour; the planar side is top-down.
TEST(RgbToYv12, MatchesBlockModelOnOddSizes) {
  const int sizes[][2] = {{1, 1}, {1, 2}, {2, 1}, {3, 3}, {5, 2}, {7, 5}, {18, 3}, {33, 9}};
  uint32_t seed = 1;
  for (const Format& f : kFormats) {
    for (const auto& s : sizes) {
      for (int flip = 0; flip < 2; ++flip) {
        // The 7 extra bytes make a conversion fail if it steps by the pixel width of a row instead
        // of the stride.
        const int w = s[0], h = s[1], stride = w * f.bytes + 7;
        SCOPED_TRACE(std::string(f.name) + " " + std::to_string(w) + "x" + std::to_string(h) +
                     " flip " + std::to_string(flip));
        GuardedBuffer src(static_cast<size_t>(stride) * h, 1);
        src.FillRandom(seed++);
        Planes p(w, h, 3, 0);
        p.Run(f.fn, src.data(), stride, flip);
        // r counts output rows from the top and flip is resolved here alone, so the loops below
        // need not know about it. With h = 3 and flip, output row 0 reads source row 2.
        auto px = [&](int x, int r) {
          const int row = flip ? h - 1 - r : r;
          return Decode(f, src.data() + row * stride + x * f.bytes);
        };
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < w; ++x) {
            const Rgb c = px(x, r);
            ASSERT_EQ(p.y.data()[r * p.yStride + x], ((66 * c.r + 129 * c.g + 25 * c.b) >> 8) + 16)
                << "Y at " << x << "," << r;
          }
        for (int i = 0; i < p.ch; ++i)
          for (int j = 0; j < p.cw; ++j) {
            // For h = 5 the last block has r0 = 4, and since row 5 does not exist r1 is 4 again,
            // so that row counts twice. Blocks are formed in output rows: with flip the repeated
            // row is source row 0.
            const int r0 = 2 * i, r1 = 2 * i + 1 < h ? 2 * i + 1 : 2 * i;
            const int c0 = 2 * j, c1 = 2 * j + 1 < w ? 2 * j + 1 : 2 * j;
            const Rgb q[4] = {px(c0, r0), px(c1, r0), px(c0, r1), px(c1, r1)};
            // The four pixels are summed, not averaged; dividing by 1024 covers both the 4 pixels
            // and the weights' scale of 256, so rounding happens only once.
            int sr = 0, sg = 0, sb = 0;
            for (const Rgb& c : q) { sr += c.r; sg += c.g; sb += c.b; }
            // Needs no clamp: the sum lies between -112 * 1020 and 112 * 1020, which gives -112 to
            // 111 after the division and 16 to 239 after adding 128. The same holds for V.
            ASSERT_EQ(p.u.data()[i * p.uvStride + j], FloorDiv1024(-38 * sr - 74 * sg + 112 * sb) + 128)
                << "U at " << j << "," << i;
            ASSERT_EQ(p.v.data()[i * p.uvStride + j], FloorDiv1024(112 * sr - 94 * sg - 18 * sb) + 128)
                << "V at " << j << "," << i;
          }
        p.ExpectConfined();
        std::string where;
        EXPECT_TRUE(src.GuardsIntact(&where)) << where;
      }
    }
  }
}

// Checks flip without the block model: converting with flip must equal converting a copy whose
// rows were reversed in memory. The planes have no padding, so whole buffers can be compared.
TEST(RgbToYv12, FlipEqualsUpsideDownSource) {
  const int w = 10, h = 6;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const int stride = w * f.bytes;
    std::vector<uint8_t> src(stride * h), upside(src.size());
    zctest::FillRandom(src.data(), src.size(), 77);
    for (int r = 0; r < h; ++r) std::memcpy(&upside[r * stride], &src[(h - 1 - r) * stride], stride);
    Planes a(w, h, 0, 0), b(w, h, 0, 0);
    a.Run(f.fn, src.data(), stride, 1);
    b.Run(f.fn, upside.data(), stride, 0);
    EXPECT_EQ(zctest::FirstDiff(a.y.data(), b.y.data(), a.y.size()), -1);
    EXPECT_EQ(zctest::FirstDiff(a.u.data(), b.u.data(), a.u.size()), -1);
    EXPECT_EQ(zctest::FirstDiff(a.v.data(), b.v.data(), a.v.size()), -1);
  }
}

TEST(RgbToYv12, FourthByteIsNeverRead) {
  const int w = 37, h = 4;
  for (const Format& f : kFormats) {
    // Leaves just the formats of four bytes per pixel, which the fixed factor 4 in the buffer
    // size, the index and the stride relies on.
    if (f.xPos < 0) continue;
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> a(w * h * 4), b;
    zctest::FillRandom(a.data(), a.size(), 5);
    b = a;
    // Inverts all eight bits of each fourth byte, while the colour bytes of a and b stay equal.
    for (int i = 0; i < w * h; ++i) b[4 * i + f.xPos] ^= 0xFF;
    for (const zc::SimdLevel level : zctest::TableLevels(zc::RgbYv12KernelsFor, true)) {
      const PackedYv12RowFn row = zc::RgbYv12KernelsFor(level).*f.kernel;
      Planes pa(w, h, 0, 0), pb(w, h, 0, 0);
      pa.Run(row, a.data(), w * 4, 0);
      pb.Run(row, b.data(), w * 4, 0);
      EXPECT_EQ(zctest::FirstDiff(pa.y.data(), pb.y.data(), pa.y.size()), -1);
      EXPECT_EQ(zctest::FirstDiff(pa.u.data(), pb.u.data(), pa.u.size()), -1);
      EXPECT_EQ(zctest::FirstDiff(pa.v.data(), pb.v.data(), pa.v.size()), -1);
    }
  }
}

TEST(RgbToYv12, NonPositiveSizesTouchNothing) {
  const int sizes[][2] = {{0, 4}, {4, 0}, {-2, 4}, {4, -2}, {0, 0}};
  for (const Format& f : kFormats) {
    for (const auto& s : sizes) {
      GuardedBuffer y(64, 0, 0x3C), u(64, 0, 0x3C), v(64, 0, 0x3C);
      std::vector<uint8_t> src(256, 0x10);
      f.fn(src.data(), 16, y.data(), u.data(), v.data(), 8, 4, s[0], s[1], 0);
      // Repeated with flip because a flipped picture begins at row h - 1, which lies before the
      // source when h is 0 or less.
      f.fn(src.data(), 16, y.data(), u.data(), v.data(), 8, 4, s[0], s[1], 1);
      for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(y.data()[i], 0x3C);
        ASSERT_EQ(u.data()[i], 0x3C);
        ASSERT_EQ(v.data()[i], 0x3C);
      }
    }
  }
}

#ifdef ZC_HAVE_SIMD
TEST(RgbToYv12, TablesPerLevel) {
  EXPECT_EQ(zc::RgbYv12KernelsFor(zc::SimdLevel::kPlain).level, zc::SimdLevel::kPlain);
  EXPECT_EQ(zc::RgbYv12KernelsFor(zc::SimdLevel::kSse2).level, zc::SimdLevel::kSse2);
  EXPECT_EQ(zc::RgbYv12KernelsFor(zc::SimdLevel::kAvx2).level, zc::SimdLevel::kAvx2);
  EXPECT_EQ(&zc::RgbYv12ActiveKernels(), &zc::RgbYv12KernelsFor(zc::BestSimdLevel()));
  for (const Format& f : kFormats) {
    // Checked slot by slot, so a single format that still uses the lower level's row function is
    // named in the failure.
    EXPECT_NE(zc::kRgbYv12Sse2.*f.kernel, zc::kRgbYv12Plain.*f.kernel) << f.name;
    EXPECT_NE(zc::kRgbYv12Avx2.*f.kernel, zc::kRgbYv12Sse2.*f.kernel) << f.name;
  }
#ifdef ZC_HAVE_AVX512
  EXPECT_EQ(zc::RgbYv12KernelsFor(zc::SimdLevel::kAvx512).level, zc::SimdLevel::kAvx512);
#endif
}
#endif  // ZC_HAVE_SIMD

#ifdef ZC_HAVE_NEON
// On arm64 the processor's table, which the differential tests below compare
// with the plain one, has the native 24-bit row and the 128-bit rows of the
// other formats.
TEST(RgbToYv12, NativeRowOnArm64) {
  const RgbYv12Kernels& k = zc::RgbYv12ActiveKernels();
  // The arm64 table reports the level kSse2 even though its 24-bit row is a native one, so code
  // that looks at the level alone cannot tell the two apart.
  EXPECT_EQ(k.level, zc::SimdLevel::kSse2);
  EXPECT_EQ(k.rgb24, &zc::Rgb24Yv12Row_NEON);
  EXPECT_EQ(&zc::RgbYv12KernelsFor(zc::VectorLevelFor(GetCpuFeatures())), &k);
  for (const Format& f : kFormats) {
    // The 24-bit slot was checked above; the remaining ones must be the very functions of the
    // kRgbYv12Sse2 table.
    if (f.kernel != &RgbYv12Kernels::rgb24) {
      EXPECT_EQ(k.*f.kernel, zc::kRgbYv12Sse2.*f.kernel) << f.name;
    }
  }
}
#endif


// Every vector kernel against the plain one: random sources, sizes around
// the vector steps, padded strides, unaligned pointers, both flips.
TEST(RgbToYv12, VectorKernelsEqualPlain) {
  // The widths sit just below, at and just above 16, 32, 64 and 128, so full steps and leftovers
  // both occur: 207 is 128 + 64 + 15. Odd heights exercise the last row without a partner.
  const int sizes[][2] = {{1, 1},  {2, 2},  {3, 1},  {15, 3}, {16, 2},  {17, 5},  {31, 4},
                          {32, 3}, {33, 2}, {47, 7}, {48, 1}, {63, 3},  {65, 4},  {67, 35},
                          {64, 2}, {97, 3}, {127, 2}, {128, 3}, {129, 2}, {176, 144}, {207, 5}};
  for (const zc::SimdLevel level : zctest::TableLevels(zc::RgbYv12KernelsFor)) {
    const RgbYv12Kernels& k = zc::RgbYv12KernelsFor(level);
    // Without this, a lookup that fell back to another level would make the comparison pass
    // without testing the level asked for.
    ASSERT_EQ(k.level, level);
    uint32_t seed = 100;
    for (const Format& f : kFormats) {
      for (const auto& s : sizes) {
        for (int flip = 0; flip < 2; ++flip) {
          const int w = s[0], h = s[1];
          // The offset and the stride padding both come from the seed, which grows with each case:
          // seed 100 gives offset 4 and no padding, seed 101 offset 5 and 1 byte.
          const size_t off = seed % 16;
          const int stride = w * f.bytes + static_cast<int>(seed % 5);
          SCOPED_TRACE(std::string(f.name) + " level " + std::to_string(static_cast<int>(level)) + " " +
                       std::to_string(w) + "x" + std::to_string(h) + " flip " + std::to_string(flip));
          // The last row is counted without its padding, so the source ends at its last pixel. A
          // 15 x 3 picture of 24-bit pixels with stride 47 has 2 * 47 + 45 = 139 bytes.
          TailSource src(static_cast<size_t>(stride) * (h - 1) + w * f.bytes, off, seed++);
          const std::vector<uint8_t> before(src.data(), src.data() + src.size());
          // The two outputs get different alignments, for example 4 and 9, but the same strides,
          // so their buffers can still be compared byte for byte.
          Planes ref(w, h, 3, off), got(w, h, 3, (off + 5) % 16);
          ref.Run(zc::kRgbYv12Plain.*f.kernel, src.data(), stride, flip);
          got.Run(k.*f.kernel, src.data(), stride, flip);
          ASSERT_EQ(zctest::FirstDiff(ref.y.data(), got.y.data(), ref.y.size()), -1);
          ASSERT_EQ(zctest::FirstDiff(ref.u.data(), got.u.data(), ref.u.size()), -1);
          ASSERT_EQ(zctest::FirstDiff(ref.v.data(), got.v.data(), ref.v.size()), -1);
          got.ExpectConfined();
          ASSERT_EQ(zctest::FirstDiff(before.data(), src.data(), src.size()), -1);
        }
      }
    }
  }
}

// Extremes (all 0, all 255, 0/255 noise) and one full HD frame per format.
TEST(RgbToYv12, VectorKernelsEqualPlainOnExtremesAndFullHd) {
  for (const zc::SimdLevel level : zctest::TableLevels(zc::RgbYv12KernelsFor)) {
    const RgbYv12Kernels& k = zc::RgbYv12KernelsFor(level);
    for (const Format& f : kFormats) {
      struct Geo { int w, h; int fill; };  // fill: 0, 255, or -1 = 0/255 noise, -2 random
      // Width 35 is 32 + 3, which leaves a few pixels over after steps of 16 or 32, so the extreme
      // values reach the end of the row handling too.
      const Geo geos[] = {{35, 6, 0}, {35, 6, 255}, {35, 6, -1}, {1920, 1080, -2}};
      for (const Geo& g : geos) {
        SCOPED_TRACE(std::string(f.name) + " " + std::to_string(g.w) + " fill " + std::to_string(g.fill));
        const int stride = g.w * f.bytes;
        std::vector<uint8_t> src(static_cast<size_t>(stride) * g.h);
        if (g.fill >= 0) {
          std::memset(src.data(), g.fill, src.size());
        } else {
          // The noise case starts from the same random bytes as the full HD one and then keeps
          // only the lowest bit of each, stretched to 0 or 255.
          zctest::FillRandom(src.data(), src.size(), 9);
          if (g.fill == -1)
            for (auto& b : src) b = (b & 1) ? 255 : 0;
        }
        Planes ref(g.w, g.h, 0, 0), got(g.w, g.h, 0, 0);
        ref.Run(zc::kRgbYv12Plain.*f.kernel, src.data(), stride, 0);
        got.Run(k.*f.kernel, src.data(), stride, 0);
        ASSERT_EQ(zctest::FirstDiff(ref.y.data(), got.y.data(), ref.y.size()), -1);
        ASSERT_EQ(zctest::FirstDiff(ref.u.data(), got.u.data(), ref.u.size()), -1);
        ASSERT_EQ(zctest::FirstDiff(ref.v.data(), got.v.data(), ref.v.size()), -1);
      }
    }
  }
}

// Every 2 x 2 block of the eight corner colours (channels 0 or 255, the
// bounds of every sum): 4096 blocks in one row pair, then 25 more blocks so
// that each kernel's narrower steps and its plain tail see them too.
TEST(RgbToYv12, VectorKernelsEqualPlainOnEveryCornerColourBlock) {
  // Four pixels of eight colours each make 8 * 8 * 8 * 8 = 4096 blocks; with the 25 repeated ones
  // the row is 8242 pixels wide.
  const int blocks = 4096 + 25, w = 2 * blocks, h = 2;
  // Bit 0 of c switches red, bit 1 green and bit 2 blue, so 0 is black, 3 is red with green and 7
  // is white.
  const auto corner = [](int c) { return Rgb{(c & 1) ? 255 : 0, (c & 2) ? 255 : 0, (c & 4) ? 255 : 0}; };
  for (const zc::SimdLevel level : zctest::TableLevels(zc::RgbYv12KernelsFor)) {
    const RgbYv12Kernels& k = zc::RgbYv12KernelsFor(level);
    for (const Format& f : kFormats) {
      SCOPED_TRACE(std::string(f.name) + " level " + std::to_string(static_cast<int>(level)));
      const int stride = w * f.bytes;
      std::vector<uint8_t> src(static_cast<size_t>(stride) * h);
      for (int j = 0; j < blocks; ++j) {
        // The block number is its own description, three bits per pixel: block 25 is 1 + 3 * 8, so
        // pixel 0 is red, pixel 1 red with green, and both lower pixels are black. Blocks from
        // 4096 on start again at 0.
        const int b = j % 4096;
        for (int i = 0; i < 4; ++i) {
          // Pixels 0 and 1 lie in the upper row and 2 and 3 in the lower one, left before right.
          uint8_t* p = src.data() + static_cast<size_t>(i / 2) * stride + static_cast<size_t>(2 * j + i % 2) * f.bytes;
          Encode(f, p, corner((b >> (3 * i)) & 7), static_cast<uint8_t>(b * 37));
        }
      }
      Planes ref(w, h, 0, 0), got(w, h, 0, 0);
      ref.Run(zc::kRgbYv12Plain.*f.kernel, src.data(), stride, 0);
      got.Run(k.*f.kernel, src.data(), stride, 0);
      ASSERT_EQ(zctest::FirstDiff(ref.y.data(), got.y.data(), ref.y.size()), -1);
      ASSERT_EQ(zctest::FirstDiff(ref.u.data(), got.u.data(), ref.u.size()), -1);
      ASSERT_EQ(zctest::FirstDiff(ref.v.data(), got.v.data(), ref.v.size()), -1);
    }
  }
}

}  // namespace
