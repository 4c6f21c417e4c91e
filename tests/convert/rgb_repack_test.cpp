// 16-bit and 24-bit RGB -> RGB32: worked words, the fourth bytes, flip,
// rows that are not multiples of 4 or 16, and every vector kernel against
// the plain one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "convert/rgb_repack_kernels.h"
#include "frame/cpu.h"
#include "support/guarded.h"
#include "support/levels.h"

namespace {

using zctest::GuardedBuffer;
using zctest::TailSource;

// The words as the format stores them: little-endian in memory.
std::vector<uint8_t> Words(void (*fn)(const uint16_t*, uint8_t*, int, int), std::vector<uint16_t> words) {
  // The 0xEE fill makes sure that a fourth byte of 0 was really written and not just left over.
  std::vector<uint8_t> out(4 * words.size(), 0xEE);
  // Rewrites each word in place with its low byte first. On a little-endian machine this changes
  // nothing; on a big-endian one it swaps the two bytes.
  for (uint16_t& w : words) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    std::memcpy(&w, bytes, 2);
  }
  // The words form a picture one row high, as wide as the list is long.
  fn(words.data(), out.data(), static_cast<int>(words.size()), 1);
  return out;
}

TEST(RgbRepack, WordExamples) {
  struct Case { bool is565; uint16_t word; uint8_t b, g, r; };
  // A field is only shifted up, its high bits are not copied into the low ones: five set bits give
  // 31 << 3 = 248 and six give 63 << 2 = 252, so white never reaches 255. Word 0x8000 sets only
  // bit 15, which 555 ignores, and comes out black.
  const Case cases[] = {
      {false, 0x7FFF, 248, 248, 248}, {false, 0x8000, 0, 0, 0},   {false, 0xFFFF, 248, 248, 248},
      {false, 0x001F, 248, 0, 0},     {false, 0x03E0, 0, 248, 0}, {false, 0x7C00, 0, 0, 248},
      {true, 0xFFFF, 248, 252, 248},  {true, 0x07E0, 0, 252, 0},  {true, 0xF800, 0, 0, 248},
      {true, 0x001F, 248, 0, 0},      {true, 0x0000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.word) + (c.is565 ? " 565" : " 555"));
    const auto out = Words(c.is565 ? &RGB565ToRGB32 : &RGB555ToRGB32, {c.word});
    EXPECT_EQ(out[0], c.b);
    EXPECT_EQ(out[1], c.g);
    EXPECT_EQ(out[2], c.r);
    EXPECT_EQ(out[3], 0);
  }
}

// The 16-bit source is one run of width x height words; the destination
// width x height pixels, nothing past them.
TEST(RgbRepack, WordsCoverExactlyThePicture) {
  const int sizes[][2] = {{1, 1}, {3, 5}, {7, 3}, {17, 2}, {33, 3}};
  for (const bool is565 : {false, true}) {
    for (const auto& s : sizes) {
      const size_t n = static_cast<size_t>(s[0]) * s[1];
      GuardedBuffer src(2 * n, 2), dst(4 * n, 1, 0x5A);
      src.FillRandom(static_cast<uint32_t>(n));
      (is565 ? RGB565ToRGB32 : RGB555ToRGB32)(reinterpret_cast<const uint16_t*>(src.data()), dst.data(), s[0], s[1]);
      for (size_t i = 0; i < n; ++i) {
        // Built from bytes, low byte first, so the expected values do not depend on the byte order
        // of the machine.
        const unsigned p = src.data()[2 * i] | (src.data()[2 * i + 1] << 8);
        const uint8_t* d = dst.data() + 4 * i;
        ASSERT_EQ(d[0], (p & 31) << 3);
        // Shifting straight to the target position and masking saves extracting the field first:
        // the 565 word 0x07E0 gives 0x07E0 >> 3 = 252 for green, and the 555 word 0x7C00 gives
        // 0x7C00 >> 7 = 248 for red below.
        ASSERT_EQ(d[1], is565 ? (p >> 3) & 252 : (p >> 2) & 248);
        ASSERT_EQ(d[2], is565 ? (p >> 8) & 248 : (p >> 7) & 248);
        ASSERT_EQ(d[3], 0);
      }
      std::string where;
      EXPECT_TRUE(dst.GuardsIntact(&where)) << where;
    }
  }
}

// 24-bit rows lie back to back (width 5: 15 bytes, no padding); flip reads
// the last source row first; the fourth byte is always 255.
TEST(RgbRepack, Rgb24RowsAndFlip) {
  const int sizes[][2] = {{1, 1}, {3, 2}, {5, 3}, {4, 4}, {21, 3}};
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1];
    for (int flip = 0; flip < 2; ++flip) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " flip " + std::to_string(flip));
      GuardedBuffer src(static_cast<size_t>(3) * w * h, 3), dst(static_cast<size_t>(4) * w * h, 0, 0x5A);
      src.FillRandom(static_cast<uint32_t>(w * 10 + h));
      RGB24ToRGB32(src.data(), dst.data(), w, h, flip);
      for (int r = 0; r < h; ++r) {
        // Only the source row is mirrored; the destination is filled from the top. For 5 x 3 with
        // flip, output row 0 comes from source row 2, which starts at byte 30.
        const uint8_t* srow = src.data() + 3 * w * (flip ? h - 1 - r : r);
        for (int x = 0; x < w; ++x) {
          const uint8_t* d = dst.data() + 4 * (w * r + x);
          ASSERT_EQ(d[0], srow[3 * x]);
          ASSERT_EQ(d[1], srow[3 * x + 1]);
          ASSERT_EQ(d[2], srow[3 * x + 2]);
          ASSERT_EQ(d[3], 255);
        }
      }
      std::string where;
      EXPECT_TRUE(dst.GuardsIntact(&where)) << where;
      EXPECT_TRUE(src.GuardsIntact(&where)) << where;
    }
  }
}

TEST(RgbRepack, NonPositiveSizesTouchNothing) {
  // The pair -2 x -2 matters because its product is 4: a check on the pixel count alone would let
  // it through.
  const int sizes[][2] = {{0, 3}, {3, 0}, {-1, 3}, {3, -1}, {-2, -2}};
  for (const auto& s : sizes) {
    std::vector<uint16_t> words(64, 0x7FFF);
    std::vector<uint8_t> bytes(192, 0x11);
    // All three buffers hold 64 pixels: 64 words, 192 bytes of 24-bit source and 256 bytes of
    // output.
    GuardedBuffer dst(256, 0, 0x5A);
    RGB555ToRGB32(words.data(), dst.data(), s[0], s[1]);
    RGB565ToRGB32(words.data(), dst.data(), s[0], s[1]);
    RGB24ToRGB32(bytes.data(), dst.data(), s[0], s[1], 0);
    RGB24ToRGB32(bytes.data(), dst.data(), s[0], s[1], 1);
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(dst.data()[i], 0x5A);
  }
}

#ifdef ZC_HAVE_SIMD
TEST(RgbRepack, TablesPerLevel) {
  for (const zc::SimdLevel level : {zc::SimdLevel::kPlain, zc::SimdLevel::kSse2, zc::SimdLevel::kAvx2})
    EXPECT_EQ(zc::RgbRepackKernelsFor(level).level, level);
#ifdef ZC_HAVE_AVX512
  EXPECT_EQ(zc::RgbRepackKernelsFor(zc::SimdLevel::kAvx512).level, zc::SimdLevel::kAvx512);
#endif
  // Compares addresses, so the active table must be the very object that the lookup returns for
  // the best level, not an equal copy.
  EXPECT_EQ(&zc::RgbRepackActiveKernels(), &zc::RgbRepackKernelsFor(zc::BestSimdLevel()));
  const zc::RgbRepackKernels* levels[] = {&zc::kRgbRepackPlain, &zc::kRgbRepackSse2, &zc::kRgbRepackAvx2};
  // Each table is compared with the one a level below, so a slot that still points to the lower
  // level's row function fails here.
  for (int i = 1; i < 3; ++i) {
    EXPECT_NE(levels[i]->rgb555, levels[i - 1]->rgb555);
    EXPECT_NE(levels[i]->rgb565, levels[i - 1]->rgb565);
    EXPECT_NE(levels[i]->rgb24, levels[i - 1]->rgb24);
  }
}
#endif  // ZC_HAVE_SIMD


TEST(RgbRepack, VectorKernelsEqualPlain) {
  const int sizes[][2] = {{1, 1},  {3, 1},  {7, 2},  {8, 1},  {9, 3},   {15, 2},   {16, 1},    {17, 3},
                          {31, 2}, {33, 3}, {47, 1}, {67, 35}, {176, 144}, {1920, 1080}};
  for (const zc::SimdLevel level : zctest::TableLevels(zc::RgbRepackKernelsFor)) {
    // Plain and vector rows both run through the same picture functions below, with only the row
    // function exchanged, so a difference comes from the row function.
    const zc::RgbRepackKernels& k = zc::RgbRepackKernelsFor(level);
    uint32_t seed = 900;
    for (const auto& s : sizes) {
      const int w = s[0], h = s[1];
      // The seed grows by two per size, so off runs through 4, 6, 8 and so on. The vector output
      // is placed at off + 5 or off + 9, modulo 16, which gives it another alignment than the
      // plain output: 9 and 13 for the first size.
      const size_t n = static_cast<size_t>(w) * h, off = seed % 16;
      SCOPED_TRACE("level " + std::to_string(static_cast<int>(level)) + " " + std::to_string(w) + "x" +
                   std::to_string(h));
      // Words: any offset that keeps 16-bit alignment.
      TailSource words(2 * n, off & ~size_t(1), seed++);
      const uint16_t* wp = reinterpret_cast<const uint16_t*>(words.data());
      // Pass 0 checks the 555 row function and pass 1 the 565 one, on the same words.
      for (int which = 0; which < 2; ++which) {
        GuardedBuffer a(4 * n, off, 0x5A), b(4 * n, (off + 5) % 16, 0x5A);
        zc::WordsToRgb32Picture(which ? zc::kRgbRepackPlain.rgb565 : zc::kRgbRepackPlain.rgb555, wp, a.data(), w, h);
        zc::WordsToRgb32Picture(which ? k.rgb565 : k.rgb555, wp, b.data(), w, h);
        ASSERT_EQ(zctest::FirstDiff(a.data(), b.data(), a.size()), -1) << (which ? "565" : "555");
        std::string where;
        EXPECT_TRUE(b.GuardsIntact(&where)) << where;
      }
      TailSource src(3 * n, off, seed++);
      // Kept to show at the end of the size that neither the plain nor the vector run changed its
      // source.
      const std::vector<uint8_t> before(src.data(), src.data() + src.size());
      for (int flip = 0; flip < 2; ++flip) {
        GuardedBuffer a(4 * n, off, 0x5A), b(4 * n, (off + 9) % 16, 0x5A);
        zc::Rgb24ToRgb32Picture(zc::kRgbRepackPlain.rgb24, src.data(), a.data(), w, h, flip);
        zc::Rgb24ToRgb32Picture(k.rgb24, src.data(), b.data(), w, h, flip);
        ASSERT_EQ(zctest::FirstDiff(a.data(), b.data(), a.size()), -1) << "24 flip " << flip;
        std::string where;
        EXPECT_TRUE(b.GuardsIntact(&where)) << where;
      }
      ASSERT_EQ(zctest::FirstDiff(before.data(), src.data(), src.size()), -1);
    }
  }
}

}  // namespace
