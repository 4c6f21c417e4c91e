// Planar 4:2:0 -> packed RGB: worked examples, picture geometry, and every
// vector kernel against the plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "convert/yv12_to_rgb_kernels.h"
#include "frame/cpu.h"
#include "support/guarded.h"
#include "support/levels.h"

namespace {

using zc::Yv12RgbKernels;
using zc::Yv12RgbRowFn;
using zctest::GuardedBuffer;

// Argument order: destination and stride, the Y, U and V planes, luma stride, chroma stride,
// width, height, flip.
typedef void (*PublicFn)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                         int, int);

// One row per public function, pairing it with the kernel of the same layout and its bytes per
// pixel. Tests loop over the table, so a format added there is covered by all of those loops.
struct Format {
  const char* name;
  PublicFn fn;
  Yv12RgbRowFn Yv12RgbKernels::*kernel;
  int bytes;
};

// PixelOf compares these name strings to find the channel order, so a new or renamed entry of 3 or
// 4 bytes needs a matching branch there; an unknown name is read as RGB24.
const Format kFormats[] = {
    {"XRGB", &YV12ToXRGB, &Yv12RgbKernels::xrgb, 4},
    {"RGBX", &YV12ToRGBX, &Yv12RgbKernels::rgbx, 4},
    {"XBGR", &YV12ToXBGR, &Yv12RgbKernels::xbgr, 4},
    {"RGB555", &YV12ToRGB555, &Yv12RgbKernels::rgb555, 2},
    {"RGB565", &YV12ToRGB565, &Yv12RgbKernels::rgb565, 2},
    {"RGB32", &MMXYV12ToRGB32, &Yv12RgbKernels::rgb32, 4},
    {"RGB24", &MMXYV12ToRGB24, &Yv12RgbKernels::rgb24, 3},
};

// Converts a picture of one colour (w x h) and returns the packed bytes.
std::vector<uint8_t> Solid(PublicFn fn, int bytes, int w, int h, uint8_t y, uint8_t u, uint8_t v) {
  // Chroma dimensions round up, so a 1x1 picture still has one U and one V sample.
  std::vector<uint8_t> Y(w * h, y), U(((w + 1) / 2) * ((h + 1) / 2), u), V(U.size(), v);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * bytes, 0xEE);
  fn(out.data(), w * bytes, Y.data(), U.data(), V.data(), w, (w + 1) / 2, w, h, 0);
  return out;
}

struct Rgb { int r, g, b; };

// Colour of pixel 0 in the function's layout, for the 3- and 4-byte formats.
Rgb PixelOf(const Format& f, const std::vector<uint8_t>& px, int* fourth) {
  // fourth stays -1 for a 3-byte layout, which has no such byte to report.
  const uint8_t* p = px.data();
  *fourth = -1;
  const std::string n = f.name;
  if (n == "XRGB") { *fourth = p[0]; return {p[1], p[2], p[3]}; }
  if (n == "RGBX") { *fourth = p[3]; return {p[0], p[1], p[2]}; }
  if (n == "XBGR") { *fourth = p[0]; return {p[3], p[2], p[1]}; }
  if (n == "RGB32") { *fourth = p[3]; return {p[2], p[1], p[0]}; }
  return {p[2], p[1], p[0]};  // RGB24
}

TEST(Yv12ToRgb, SolidColoursInEveryByteLayout) {
  // Two expected colours per input, because the two function families scale differently: y = 235
  // gives 254 through one and 253 through the other.
  struct Case { uint8_t y, u, v; Rgb table, mmx; };
  const Case cases[] = {
      {16, 128, 128, {0, 0, 0}, {0, 0, 0}},            // black
      {235, 128, 128, {254, 254, 254}, {253, 253, 253}},  // white: 2088165 >> 13, 16206 >> 6
      {0, 128, 128, {0, 0, 0}, {0, 0, 0}},             // below black clamps
      {81, 90, 240, {254, 0, 0}, {253, 0, 0}},         // red; green and blue clamp from -1, -2
      {255, 255, 128, {255, 228, 255}, {255, 226, 255}},  // blue far above 255
  };
  for (const Format& f : kFormats) {
    // The 16-bit formats carry low bits from pixel to pixel, so a solid picture does not give
    // equal pixels. The dither tests cover them.
    if (f.bytes == 2) continue;
    const bool mmx = f.fn == &MMXYV12ToRGB32 || f.fn == &MMXYV12ToRGB24;
    for (const Case& c : cases) {
      const std::vector<uint8_t> out = Solid(f.fn, f.bytes, 4, 2, c.y, c.u, c.v);
      int fourth;
      const Rgb got = PixelOf(f, out, &fourth);
      const Rgb want = mmx ? c.mmx : c.table;
      EXPECT_EQ(got.r, want.r) << f.name << " y" << int(c.y) << " u" << int(c.u) << " v" << int(c.v);
      EXPECT_EQ(got.g, want.g) << f.name << " y" << int(c.y) << " u" << int(c.u) << " v" << int(c.v);
      EXPECT_EQ(got.b, want.b) << f.name << " y" << int(c.y) << " u" << int(c.u) << " v" << int(c.v);
      if (f.bytes == 4) {
        // The spare byte is part of the contract too: RGB32 writes 0 there, the other 4-byte
        // formats write 255.
        EXPECT_EQ(fourth, mmx ? 0 : 255) << f.name;
      }
      // Every pixel of a solid picture is the same.
      for (size_t i = f.bytes; i < out.size(); ++i) ASSERT_EQ(out[i], out[i % f.bytes]) << f.name;
    }
  }
}

// Joins bytes with the low one first whatever the host's byte order: 0x34, 0x12 becomes 0x1234.
std::vector<uint16_t> Words(const std::vector<uint8_t>& b) {
  std::vector<uint16_t> w(b.size() / 2);
  for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return w;
}

// The fields are not masked, so callers must pass values that already fit: 0 to 31, and up to 63
// for the green of the 565 form.
uint16_t W555(int r, int g, int b) { return static_cast<uint16_t>((r << 10) | (g << 5) | b); }
uint16_t W565(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 5) | b); }

TEST(Yv12ToRgb, DitherCarriesLowBitsAlongTheRow) {
  // y = 128: 130 before the carry; with it 130, 132, 134, 136, 130, ...
  const std::vector<uint16_t> w555 = Words(Solid(&YV12ToRGB555, 2, 8, 2, 128, 128, 128));
  const std::vector<uint16_t> w565 = Words(Solid(&YV12ToRGB565, 2, 8, 2, 128, 128, 128));
  // The low three bits of each sum go into the next pixel: 130 leaves 2, 132 leaves 4, 134 leaves
  // 6 and 136 leaves 0, after which the cycle restarts. Shifted right by 3, the four sums give 16,
  // 16, 16, 17.
  const int f5[4] = {16, 16, 16, 17};
  const int g6[4] = {32, 33, 33, 34};  // 130, 132, 134, 136 >> 2: green carries three bits too
  // Both rows are held to the same pattern, which is true only if the carry returns to zero at the
  // start of a row.
  for (int row = 0; row < 2; ++row) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(w555[row * 8 + c], W555(f5[c % 4], f5[c % 4], f5[c % 4])) << "row " << row << " col " << c;
      EXPECT_EQ(w565[row * 8 + c], W565(f5[c % 4], g6[c % 4], f5[c % 4])) << "row " << row << " col " << c;
    }
  }
}

TEST(Yv12ToRgb, DitherCarryIsTheUnclampedValue) {
  // Grey rows (u = v = 128), so all three channels agree.  y = 129 gives 131
  // before the carry; y = 0 gives -19 (stored 0, carries -19 & 7 = 5);
  // y = 255 gives 278 (stored 31, carries 6).  Every row starts from zero.
  const int w = 6, h = 3;
  const uint8_t Y[h][w] = {{0, 129, 129, 129, 129, 129},
                           {255, 129, 129, 129, 129, 129},
                           {129, 129, 129, 129, 129, 129}};
  const uint8_t U[2][3] = {{128, 128, 128}, {128, 128, 128}};
  // The first pixel decides the rest of the row. Had the clamped 0 been carried, the second pixel
  // would be 131 >> 3 = 16 instead of 17. In the next row, carrying 255 & 7 = 7 would turn the
  // fourth pixel's 135 into 136, and so 16 into 17.
  const int want[h][w] = {{0, 17, 16, 16, 17, 16},    // 136, 131, 134, 137, 132
                          {31, 17, 16, 16, 17, 16},   // 137, 132, 135, 138, 133
                          {16, 16, 17, 16, 16, 17}};  // 131, 134, 137, 132, 135, 138
  uint8_t out[h][w * 2];
  // Both chroma arguments point at the same neutral plane, which the conversion only reads.
  YV12ToRGB555(&out[0][0], w * 2, &Y[0][0], &U[0][0], &U[0][0], w, 3, w, h, 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int k = want[r][c];
      EXPECT_EQ(out[r][2 * c] | (out[r][2 * c + 1] << 8), W555(k, k, k)) << "row " << r << " col " << c;
    }
}

TEST(Yv12ToRgb, FlipWritesRowZeroLastAndChromaServesItsBlock) {
  // 2 x 4 picture; the second chroma row has v = 255.  Red of column 0 by
  // picture row: y 16 -> 0, y 235 -> 254, y 16 with v' = 127 -> 202,
  // y 235 with v' = 127 -> 457, clamped to 255.
  const int w = 2, h = 4;
  const uint8_t Y[h][w] = {{16, 235}, {235, 16}, {16, 16}, {235, 235}};
  // At width 2 a chroma row is a single sample, so the chroma stride is 1 and the second entry
  // serves picture rows 2 and 3.
  const uint8_t U[2] = {128, 128}, V[2] = {128, 255};
  const int red[h] = {0, 254, 202, 255};
  for (int flip = 0; flip <= 1; ++flip) {
    uint8_t out[h][w * 4];
    YV12ToRGBX(&out[0][0], w * 4, &Y[0][0], U, V, w, 1, w, h, flip);
    for (int r = 0; r < h; ++r) {
      // The expected values stay in picture order and only the row looked up changes: flipped,
      // picture row 0 is found in packed row 3.
      const int packedRow = flip ? h - 1 - r : r;
      EXPECT_EQ(out[packedRow][0], red[r]) << "flip " << flip << " picture row " << r;
      EXPECT_EQ(out[packedRow][3], 255) << "flip " << flip << " picture row " << r;
    }
  }
}

// The planes and destination are null, so the size check has to come before any access to them.
// Reaching the end of the test is the result; there is no output to compare.
TEST(Yv12ToRgb, NonPositiveSizesTouchNothing) {
  const int sizes[][2] = {{0, 4}, {4, 0}, {-2, 4}, {4, -2}, {0, 0}};
  for (const Format& f : kFormats)
    for (const auto& s : sizes) f.fn(nullptr, 16, nullptr, nullptr, nullptr, 8, 4, s[0], s[1], 1);
  SUCCEED();
}

// ---------------------------------------------------------------------------
// Vector kernels against the plain ones.

std::vector<zc::SimdLevel> VectorLevels() { return zctest::TableLevels(zc::Yv12RgbKernelsFor); }

const char* LevelName(zc::SimdLevel l) { return zc::SimdLevelName(l); }

TEST(Yv12ToRgbKernels, SelectionIsTheVectorTable) {
  EXPECT_EQ(&zc::Yv12RgbKernelsFor(zc::SimdLevel::kPlain), &zc::kYv12RgbPlain);
  EXPECT_EQ(&zc::Yv12RgbActiveKernels(), &zc::Yv12RgbKernelsFor(zc::BestSimdLevel()));
  for (zc::SimdLevel level : VectorLevels()) {
    const Yv12RgbKernels& k = zc::Yv12RgbKernelsFor(level);
    EXPECT_EQ(k.level, level);
    for (const Format& f : kFormats) EXPECT_NE(k.*f.kernel, zc::kYv12RgbPlain.*f.kernel) << f.name;
  }
}

enum class Fill { kRandom, kExtremes, kNearLimits };

// Starts from random bytes and uses their low bit to choose a side. kExtremes keeps only 0 and
// 255. kNearLimits gives 0 to 15 or 235 to 250: byte 241 is odd and becomes 235 + 15 = 250, byte
// 240 becomes 15. The sum cannot overflow a byte.
void FillPlane(uint8_t* p, size_t n, uint32_t seed, Fill fill) {
  zctest::FillRandom(p, n, seed);
  if (fill == Fill::kExtremes)
    for (size_t i = 0; i < n; ++i) p[i] = (p[i] & 1) ? 255 : 0;
  else if (fill == Fill::kNearLimits)
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>((p[i] & 1) ? 235 + (p[i] >> 4) : p[i] >> 4);
}

struct Geometry {
  int w, h;
  int yPad, uvPad, dstPad;  // bytes past each row
  size_t offset;            // misalignment of every buffer
};

// Runs plain and vector over one geometry; reports the first difference.
// The vector output starts dstOffset bytes past a cache line (by default
// one byte past the plain output's offset).
void CompareOne(const Format& f, zc::SimdLevel level, const Geometry& g, int flip, Fill fill, uint32_t seed,
                int dstOffset = -1) {
  const int cw = (g.w + 1) / 2, ch = (g.h + 1) / 2;
  const int yStride = g.w + g.yPad, uvStride = cw + g.uvPad, dstStride = g.w * f.bytes + g.dstPad;
  // Planes end right after their last sample, on the heap allocation's end,
  // so a sanitizer build reports any read past the picture.
  const size_t ySize = static_cast<size_t>(yStride) * (g.h - 1) + g.w;
  const size_t cSize = static_cast<size_t>(uvStride) * (ch - 1) + cw;
  const size_t dSize = static_cast<size_t>(dstStride) * (g.h - 1) + static_cast<size_t>(g.w) * f.bytes;
  const size_t uOff = (g.offset + 3) % 16, vOff = (g.offset + 7) % 16;
  std::vector<uint8_t> yBuf(ySize + g.offset), uBuf(cSize + uOff), vBuf(cSize + vOff);
  uint8_t* const Y = yBuf.data() + g.offset;
  uint8_t* const U = uBuf.data() + uOff;
  uint8_t* const V = vBuf.data() + vOff;
  FillPlane(Y, ySize, seed, fill);
  FillPlane(U, cSize, seed + 1, fill);
  FillPlane(V, cSize, seed + 2, fill);
  const std::vector<uint8_t> y0(Y, Y + ySize), u0(U, U + cSize), v0(V, V + cSize);
  GuardedBuffer ref(dSize, g.offset, 0x5A),
      got(dSize, dstOffset < 0 ? (g.offset + 1) % 16 : static_cast<size_t>(dstOffset), 0x5A);

  zc::Yv12ToRgbPicture(zc::kYv12RgbPlain.*f.kernel, ref.data(), dstStride, Y, U, V, yStride, uvStride, g.w,
                       g.h, flip);
  zc::Yv12ToRgbPicture(zc::Yv12RgbKernelsFor(level).*f.kernel, got.data(), dstStride, Y, U, V, yStride,
                       uvStride, g.w, g.h, flip);

  const std::string what = std::string(f.name) + " " + LevelName(level) + " " + std::to_string(g.w) + "x" +
                           std::to_string(g.h) + " flip " + std::to_string(flip) + " offset " +
                           std::to_string(g.offset) + " fill " + std::to_string(static_cast<int>(fill));
  const long d = zctest::FirstDiff(ref.data(), got.data(), dSize);
  ASSERT_EQ(d, -1) << what << ": first difference at byte " << d << " (row " << d / dstStride << ", byte "
                   << d % dstStride << ")";
  std::string where;
  ASSERT_TRUE(got.GuardsIntact(&where)) << what << ": " << where;
  ASSERT_TRUE(ref.GuardsIntact(&where)) << what << " (plain): " << where;
  ASSERT_TRUE(zctest::PaddingIntact(ref.data(), dstStride, g.w * f.bytes, g.h - 1, 0x5A)) << what;
  ASSERT_EQ(0, std::memcmp(Y, y0.data(), ySize)) << what << ": Y written";
  ASSERT_EQ(0, std::memcmp(U, u0.data(), cSize)) << what << ": U written";
  ASSERT_EQ(0, std::memcmp(V, v0.data(), cSize)) << what << ": V written";
}

TEST(Yv12ToRgbKernels, VectorEqualsPlainOverWidthsAndTails) {
  // Every width through three vector steps of the widest kernel (64
  // pixels), plus one, at buffer offsets across a cache line.
  for (zc::SimdLevel level : VectorLevels())
    for (const Format& f : kFormats)
      for (int w = 1; w <= 3 * 64 + 1; ++w) {
        const Geometry g{w, 3, w & 3, w & 1, (w * 5) & 7, static_cast<size_t>(w % 64)};
        CompareOne(f, level, g, w & 1, Fill::kRandom, 1000u + w);
        if (HasFatalFailure()) return;
      }
}

// Rows whose packed bytes share one offset within a cache line (the stride a
// multiple of 64): the wide kernels align their stores after a first step
// and end with a step overlapping the previous one.
TEST(Yv12ToRgbKernels, VectorEqualsPlainAtEveryRowAlignment) {
  uint32_t seed = 3000;
  for (zc::SimdLevel level : VectorLevels())
    for (const Format& f : kFormats)
      for (int w : {64, 65, 66, 70, 100, 127, 128, 130, 190, 192, 194, 333})
        for (int off = 0; off < 64; off += 4) {
          const int pad = (64 - w * f.bytes % 64) % 64;
          const Geometry g{w, 3, 0, 0, pad, 0};
          CompareOne(f, level, g, off & 4 ? 1 : 0, Fill::kRandom, seed++, off);
          if (HasFatalFailure()) return;
        }
}

TEST(Yv12ToRgbKernels, VectorEqualsPlainOnPicturesAndExtremes) {
  const Geometry geometries[] = {
      {1, 1, 0, 0, 0, 0},     {2, 2, 0, 0, 0, 1},       {3, 5, 7, 3, 5, 3},   {67, 35, 13, 5, 9, 5},
      {176, 144, 0, 0, 0, 0}, {176, 144, 16, 8, 64, 7}, {333, 17, 3, 1, 2, 15},
  };
  // Fills beyond the random one push sums to and past the clamping limits far more often than
  // evenly spread bytes would.
  const Fill fills[] = {Fill::kRandom, Fill::kExtremes, Fill::kNearLimits};
  uint32_t seed = 77;
  for (zc::SimdLevel level : VectorLevels())
    for (const Format& f : kFormats)
      for (const Geometry& g : geometries)
        for (int flip = 0; flip <= 1; ++flip)
          for (Fill fill : fills) {
            CompareOne(f, level, g, flip, fill, seed++);
            if (HasFatalFailure()) return;
          }
}

// Every (y, u, v) triple once per kernel: the vector forms split the sums
// into 16-bit halves whose exactness rests on number facts (for instance
// that no luma byte makes the low half -32768), so random inputs are not
// proof enough.  Row pair k of a 512-wide picture gives chroma sample i the
// lumas (4k + t + 3i) & 255, t = 0..3: over 64 row pairs every luma value
// meets every u = i; each picture has one v.
TEST(Yv12ToRgbKernels, VectorEqualsPlainOnEveryYuvTriple) {
  // With 256 chroma columns, U equals the column index and takes every byte value once per row.
  // The picture's 65536 pixels are then exactly the 256 x 256 pairs of luma and U.
  const int w = 512, h = 128, cw = w / 2, ch = h / 2;
  std::vector<uint8_t> Y(static_cast<size_t>(w) * h), U(static_cast<size_t>(cw) * ch), V(U.size());
  for (int k = 0; k < ch; ++k)
    for (int i = 0; i < cw; ++i) {
      U[static_cast<size_t>(k) * cw + i] = static_cast<uint8_t>(i);
      for (int t = 0; t < 4; ++t) {
        // t numbers the four pixels over one chroma sample: its high bit selects the row of the
        // pair, its low bit the column.
        const size_t at = static_cast<size_t>(2 * k + (t >> 1)) * w + 2 * i + (t & 1);
        // For a fixed i, 4k + t runs through 0 to 255 once, and adding 3i only rotates that
        // sequence modulo 256. With k = 2 and i = 10 the four lumas are 38 to 41.
        Y[at] = static_cast<uint8_t>((4 * k + t + 3 * i) & 255);
      }
    }
  for (zc::SimdLevel level : VectorLevels())
    for (const Format& f : kFormats) {
      const int stride = w * f.bytes;
      std::vector<uint8_t> ref(static_cast<size_t>(stride) * h), got(ref.size());
      for (int v = 0; v < 256; ++v) {
        // Only V changes between passes, so the Y and U planes are built once and 256 passes
        // complete the set of triples.
        std::fill(V.begin(), V.end(), static_cast<uint8_t>(v));
        zc::Yv12ToRgbPicture(zc::kYv12RgbPlain.*f.kernel, ref.data(), stride, Y.data(), U.data(), V.data(), w,
                             cw, w, h, 0);
        zc::Yv12ToRgbPicture(zc::Yv12RgbKernelsFor(level).*f.kernel, got.data(), stride, Y.data(), U.data(),
                             V.data(), w, cw, w, h, 0);
        const long d = zctest::FirstDiff(ref.data(), got.data(), ref.size());
        ASSERT_EQ(d, -1) << f.name << " " << LevelName(level) << " v " << v << ": first difference at byte "
                         << d << " (row " << d / stride << ", pixel " << (d % stride) / f.bytes << ")";
      }
    }
}

// One frame of a common large size, tightly packed and unflipped, where an error that builds up
// over many rows would have room to appear.
TEST(Yv12ToRgbKernels, VectorEqualsPlainOnAFullHdFrame) {
  const Geometry g{1920, 1080, 0, 0, 0, 0};
  for (zc::SimdLevel level : VectorLevels())
    for (const Format& f : kFormats) {
      CompareOne(f, level, g, 0, Fill::kRandom, 4242);
      if (HasFatalFailure()) return;
    }
}

// Calls the exported functions rather than the picture driver and expects the plain kernel's
// bytes. A function tied to the wrong layout, or passing strides, sizes or flip on wrongly, would
// differ. Width 45 and height 7 are both odd, and all three strides are padded.
TEST(Yv12ToRgb, PublicFunctionsUseTheChosenKernels) {
  const Geometry g{45, 7, 3, 2, 6, 5};
  const int cw = (g.w + 1) / 2, ch = (g.h + 1) / 2;
  const int yStride = g.w + g.yPad, uvStride = cw + g.uvPad;
  std::vector<uint8_t> Y(yStride * g.h), U(uvStride * ch), V(uvStride * ch);
  zctest::FillRandom(Y.data(), Y.size(), 5);
  zctest::FillRandom(U.data(), U.size(), 6);
  zctest::FillRandom(V.data(), V.size(), 7);
  for (const Format& f : kFormats) {
    const int dstStride = g.w * f.bytes + g.dstPad;
    // Both outputs start with the same fill, so the whole vectors can be compared, padding
    // included; a write into the gap by one side only is a mismatch.
    std::vector<uint8_t> a(dstStride * g.h, 1), b(dstStride * g.h, 1);
    f.fn(a.data(), dstStride, Y.data(), U.data(), V.data(), yStride, uvStride, g.w, g.h, 1);
    zc::Yv12ToRgbPicture(zc::kYv12RgbPlain.*f.kernel, b.data(), dstStride, Y.data(), U.data(), V.data(),
                         yStride, uvStride, g.w, g.h, 1);
    EXPECT_EQ(a, b) << f.name;
  }
}

}  // namespace
