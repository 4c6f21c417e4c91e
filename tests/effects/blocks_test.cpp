/*
 * Pins the scalar blend formulas to worked numbers, then uses them as the reference for the SSE2
 * and AVX2 forms. Two-operand forms are compared over all 65536 byte pairs, while luma, with three
 * operands, uses generated pixels. The AVX2 calls sit in helpers marked ZC_TARGET_AVX2 that only
 * fill buffers. Each AVX2 test asks HasAvx2 first and skips before calling its helper, then
 * compares the buffers in ordinary code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "effects/blocks.h"
#include "support/levels.h"
#include "frame/cpu.h"
#ifdef ZC_HAVE_SIMD
#include "effects/blocks_avx2.h"
#include "effects/blocks_sse2.h"
#endif

namespace {

using namespace zc;

// The values fix the rounding and the branch points. Products are shifted, not divided by 255, so
// Multiply(255,255) is 65025 >> 8 = 254. Overlay changes branch between first operands 128 and
// 129, which give 0 and 4 with a 0 second operand. ColorBurn(100,200) takes 65535 / 200 = 327,
// then 155 * 327 >> 8 = 197, and ends at 58. ColorDodge(200,254) would reach 51199 and is clamped
// to 255.
TEST(Blocks, WorkedValues) {
  struct Case {
    const char* name;
    int got;
    int want;
  };
  const Case cases[] = {
      {"Overlay(128,255)", Overlay(128, 255), 255},
      {"Overlay(129,0)", Overlay(129, 0), 4},
      {"Overlay(128,0)", Overlay(128, 0), 0},
      {"Screen(0,0)", Screen(0, 0), 1},
      {"Screen(254,0)", Screen(254, 0), 255},
      {"Screen(255,0)", Screen(255, 0), 255},
      {"Screen(200,255)", Screen(200, 255), 255},
      {"Multiply(255,255)", Multiply(255, 255), 254},
      {"Multiply(1,255)", Multiply(1, 255), 0},
      {"Mix(255,64,0,64)", Mix(255, 64, 0, 64), 127},
      {"Luma(255,255,255)", Luma(255, 255, 255), 254},
      {"ColorDodge(200,254)", ColorDodge(200, 254), 255},
      {"ColorDodge(100,128)", ColorDodge(100, 128), (100 * (65535 / 127)) >> 8},
      {"ColorBurn(100,200)", ColorBurn(100, 200), 255 - ((155 * (65535 / 200)) >> 8)},
      {"ColorBurn(0,1)", ColorBurn(0, 1), 0},
      {"Recip[1]", RecipTable[1], 65535},
      {"Recip[2]", RecipTable[2], 32767},
      {"Recip[3]", RecipTable[3], 21845},
      {"Recip[255]", RecipTable[255], 257},
      {"Recip[0]", RecipTable[0], 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Burn by 0 and dodge by 255 both meet the reciprocal entry 0. The bare product would then give
// 255 for burn and 0 for dodge, the opposite of what is required, so these limits need their own
// handling.
TEST(Blocks, BurnAndDodgeLimits) {
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(ColorBurn(a, 0), 0) << a;
    EXPECT_EQ(ColorDodge(a, 255), 255) << a;
  }
  for (int m = 1; m < 256; ++m) EXPECT_EQ(ColorBurn(255, m), 255) << m;
  // Stops at 254 because d = 255 gives 255 even for a black base, as the first loop checks.
  for (int d = 0; d < 255; ++d) EXPECT_EQ(ColorDodge(0, d), 0) << d;
}

// Input x uses knot x >> 4 plus the step to the next knot times (x & 15), shifted right by 4. With
// knots 0 and 8 the first segment is therefore x / 2 rounded down. No knot follows the last one,
// so inputs from 240 up stay flat.
TEST(Blocks, KnotCurves) {
  const uint8_t k[16] = {0, 8, 18, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
  const CurveTable t = MakeKnotCurve(k);
  const uint8_t head[17] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8};
  for (int x = 0; x < 17; ++x) EXPECT_EQ(t[x], head[x]) << x;
  for (int x = 240; x < 256; ++x) EXPECT_EQ(t[x], 150) << x;
  // Between knots 18 and 30: 18 + (12 f) >> 4.
  EXPECT_EQ(t[32 + 15], 18 + ((12 * 15) >> 4));

  // Knots of 16 * i reproduce the input up to 240; inputs 241 to 255 stay at 240 because the last
  // segment has no slope.
  uint8_t id[16];
  for (int i = 0; i < 16; ++i) id[i] = static_cast<uint8_t>(16 * i);
  const CurveTable ident = MakeKnotCurve(id);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(ident[x], x < 241 ? x : 240) << x;
}

#ifdef ZC_HAVE_SIMD  // the vector forms, where they are built
// Every lane form against its scalar definition over all byte pairs.
TEST(BlocksSse2, LaneFormsMatchScalarForAllPairs) {
  // The operands are bytes widened to 16-bit lanes. The 16-byte alignment is required by the
  // aligned loads and stores below.
  alignas(16) uint16_t a[8], b[8], r[8];
  for (int x = 0; x < 256; ++x) {
    for (int y0 = 0; y0 < 256; y0 += 8) {
      for (int i = 0; i < 8; ++i) {
        a[i] = static_cast<uint16_t>(x);
        b[i] = static_cast<uint16_t>(y0 + i);
      }
      const __m128i va = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
      const __m128i vb = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
      struct Op {
        const char* name;
        __m128i v;
        int (*f)(int, int);
      };
      // The vector results are computed while this table is built, next to the scalar function
      // each is compared with. Burn gathers its reciprocals at the second operand, dodge at 255
      // minus it. The Mix weights 48 and 80 add up to 128, matching the shift by 7.
      const Op ops[] = {
          {"Multiply", sse2::Multiply16(va, vb), [](int p, int q) { return Multiply(p, q); }},
          {"Screen", sse2::Screen16(va, vb), [](int p, int q) { return Screen(p, q); }},
          {"Overlay", sse2::Overlay16(va, vb), [](int p, int q) { return Overlay(p, q); }},
          {"Lighten", sse2::Lighten16(va, vb), [](int p, int q) { return Lighten(p, q); }},
          {"Darken", sse2::Darken16(va, vb), [](int p, int q) { return Darken(p, q); }},
          {"Mix(48)", sse2::Mix16(va, sse2::Const16(48), vb, sse2::Const16(80)),
           [](int p, int q) { return Mix(p, 48, q, 80); }},
          {"ColorBurn",
           sse2::ColorBurn16(va, vb, sse2::Gather16(RecipTable.data(), vb)),
           [](int p, int q) { return ColorBurn(p, q); }},
          {"ColorDodge",
           sse2::ColorDodge16(va, vb, sse2::Gather16(RecipTable.data(), sse2::Invert16(vb))),
           [](int p, int q) { return ColorDodge(p, q); }},
      };
      for (const Op& op : ops) {
        _mm_store_si128(reinterpret_cast<__m128i*>(r), op.v);
        for (int i = 0; i < 8; ++i) {
          // ASSERT ends the test at the first mismatch, so a broken form reports one pair instead
          // of thousands.
          ASSERT_EQ(r[i], op.f(a[i], b[i])) << op.name << "(" << a[i] << ", " << b[i] << ")";
        }
      }
    }
  }
}

// Works on packed bytes, 16 to a register, so y advances by 16 where the lane forms advance by 8.
TEST(BlocksSse2, ScreenBytesMatchesScalarForAllPairs) {
  alignas(16) uint8_t a[16], b[16], r[16];
  for (int x = 0; x < 256; ++x) {
    for (int y0 = 0; y0 < 256; y0 += 16) {
      for (int i = 0; i < 16; ++i) {
        a[i] = static_cast<uint8_t>(x);
        b[i] = static_cast<uint8_t>(y0 + i);
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(r),
                      sse2::ScreenBytes(_mm_load_si128(reinterpret_cast<const __m128i*>(a)),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(b))));
      for (int i = 0; i < 16; ++i) ASSERT_EQ(r[i], Screen(a[i], b[i])) << "Screen(" << x << ", " << y0 + i << ")";
    }
  }
}

// All triples would be 2^24 cases, so this samples 4096 * 8 = 32768 of them from a fixed seed,
// which makes a failure repeatable.
TEST(BlocksSse2, LumaMatchesScalar) {
  alignas(16) uint16_t b[8], g[8], r[8], out[8];
  uint32_t s = 12345;
  for (int iter = 0; iter < 4096; ++iter) {
    for (int i = 0; i < 8; ++i) {
      // One generator step supplies three bytes. The lowest byte is left out because the low bits
      // of such a generator repeat with short periods.
      s = s * 1664525u + 1013904223u;
      b[i] = s >> 24;
      g[i] = (s >> 16) & 255;
      r[i] = (s >> 8) & 255;
    }
    // Forces one white pixel, the largest weighted sum, whose luma is 254; the random samples need
    // not contain it.
    if (iter == 0) {
      b[0] = g[0] = r[0] = 255;
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(out),
                    sse2::Luma16(_mm_load_si128(reinterpret_cast<const __m128i*>(b)),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(g)),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(r))));
    for (int i = 0; i < 8; ++i) ASSERT_EQ(out[i], Luma(b[i], g[i], r[i]));
  }
}

TEST(BlocksSse2, LookupsAndPartialAccess) {
  CurveTable inv{};
  for (int i = 0; i < 256; ++i) inv.v[i] = static_cast<uint8_t>(255 - i);
  uint8_t src[16], out[16];
  // Multiples of 17 run from 0x00 to 0xFF and use each high and each low nibble once.
  for (int i = 0; i < 16; ++i) src[i] = static_cast<uint8_t>(i * 17);
  const __m128i v = sse2::LoadPartial(src, 16);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), sse2::Lookup8(inv.data(), v));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 255 - src[i]);
  // A null table leaves its channel unchanged, so only bytes 0 and 2 of each pixel come out
  // inverted.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), sse2::LookupPixels(inv.data(), nullptr, inv.data(), nullptr, v));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], (i % 4 == 0 || i % 4 == 2) ? 255 - src[i] : src[i]) << i;

  uint8_t dst[16];
  std::memset(dst, 0x5A, sizeof dst);
  // Loads 5 bytes and stores 7. Bytes 5 and 6 show that the load fills the rest with zeros, and
  // the surviving 0x5A from byte 7 on shows that the store writes no further than asked.
  sse2::StorePartial(dst, sse2::LoadPartial(src, 5), 7);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], i < 5 ? src[i] : (i < 7 ? 0 : 0x5A)) << i;
}

// Luma per pixel over all (B, G) pairs with two red values, the fourth byte
// noise (its weight is 0): want[p] is the luma of pixel p, every lane of a
// pixel must carry it.
struct LumaPixels {
  std::vector<uint16_t> lanes;  // B, G, R, A per pixel
  std::vector<int> want;
};
// Yields 2 * 65536 pixels. The count is a multiple of 4, so callers stepping by 2 or 4 pixels stay
// within the vectors.
LumaPixels MakeLumaPixels() {
  LumaPixels p;
  std::mt19937 rng(7);
  // The -1 is a marker, not a red value: it selects a red derived from b and g. For b = 100 and g
  // = 50 that is 850 & 255 = 82.
  for (int r : {-1, 255}) {
    for (int b = 0; b < 256; ++b) {
      for (int g = 0; g < 256; ++g) {
        const int red = r < 0 ? (b * 7 + g * 3) & 255 : r;
        p.lanes.insert(p.lanes.end(), {static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(red),
                                       static_cast<uint16_t>(rng() & 255)});
        p.want.push_back(Luma(b, g, red));
      }
    }
  }
  return p;
}

TEST(BlocksSse2, LumaPerPixelMatchesScalar) {
  const LumaPixels px = MakeLumaPixels();
  alignas(16) uint16_t out[8];
  for (size_t p = 0; p < px.want.size(); p += 2) {
    _mm_store_si128(reinterpret_cast<__m128i*>(out),
                    sse2::LumaPerPixel16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&px.lanes[4 * p]))));
    // Lanes 0 to 3 belong to pixel p and lanes 4 to 7 to pixel p + 1, hence i / 4.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(out[i], px.want[p + i / 4]) << "pixel " << p + i / 4;
  }
}

// The AVX2 lane forms over all byte pairs: results of op k for pair
// (x, y) land in out[k][x * 256 + y].
constexpr int kAvx2Ops = 9;
ZC_TARGET_AVX2 void Avx2AllPairs(uint16_t (*out)[65536]) {
  alignas(32) uint16_t r[16];
  for (int x = 0; x < 256; ++x) {
    for (int y0 = 0; y0 < 256; y0 += 16) {
      const __m256i va = _mm256_set1_epi16(static_cast<short>(x));
      const __m256i vb = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(y0)),
                                          _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
      // The order of these entries has to match names and want in LaneFormsMatchScalarForAllPairs.
      // The burn form is not given the second operand, so it can tell 0 only by the reciprocal 0,
      // which no other value has; the smallest of the others is 257. Luma needs a third operand,
      // and 255 - x supplies one without another loop.
      const __m256i res[kAvx2Ops] = {
          avx2::Multiply16(va, vb),
          avx2::Screen16(va, vb),
          avx2::Overlay16(va, vb),
          avx2::Lighten16(va, vb),
          avx2::Darken16(va, vb),
          avx2::Mix16(va, avx2::Const16(48), vb, avx2::Const16(80)),
          avx2::ColorBurn16(va, avx2::Gather16(RecipTable.data(), vb)),
          avx2::ColorDodge16(va, vb, avx2::Gather16(RecipTable.data(), avx2::Invert16(vb))),
          avx2::Luma16(va, vb, avx2::Const16(255 - x)),
      };
      for (int k = 0; k < kAvx2Ops; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(r), res[k]);
        for (int i = 0; i < 16; ++i) out[k][x * 256 + y0 + i] = r[i];
      }
    }
  }
}

// The byte forms over all byte pairs, Mix with each weight pair of kMixWeights.
constexpr int kMixWeights[][2] = {{78, 50}, {108, 20}, {127, 1}, {1, 127}, {64, 64}};
// Each weight pair adds up to 128. The counts follow from the table, so a new pair enlarges the
// buffer and both loops without further edits.
constexpr int kMixCount = sizeof kMixWeights / sizeof kMixWeights[0];
constexpr int kByteOps = 2 + kMixCount;
// Row 0 of out receives Screen, row 1 Overlay, and row 2 + w the Mix with weight pair w.
ZC_TARGET_AVX2 void Avx2BytePairs(uint8_t (*out)[65536]) {
  const __m256i iota = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  for (int x = 0; x < 256; ++x) {
    for (int y0 = 0; y0 < 256; y0 += 32) {
      const __m256i va = _mm256_set1_epi8(static_cast<char>(x));
      const __m256i vb = _mm256_add_epi8(_mm256_set1_epi8(static_cast<char>(y0)), iota);
      // A flat pointer to pair (x, y0) in row 0; the same pair in the next row lies 65536 bytes
      // further on. The stores are unaligned because the caller's vector promises no 32-byte
      // alignment.
      uint8_t* at = &out[0][0] + x * 256 + y0;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), avx2::ScreenBytes(va, vb));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 65536), avx2::OverlayBytes(va, vb));
      for (int w = 0; w < kMixCount; ++w) {
        const __m256i weights = avx2::MixWeights(kMixWeights[w][0], kMixWeights[w][1]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 65536 * (2 + w)), avx2::MixBytes(va, vb, weights));
      }
    }
  }
}

ZC_TARGET_AVX2 void Avx2LumaPerPixel(const uint16_t* lanes, uint16_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      avx2::LumaPerPixel16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes))));
}

ZC_TARGET_AVX2 void Avx2PixelConst(uint16_t* p) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), avx2::PixelConst16(1, 2, 3, 4));
}

TEST(BlocksAvx2, LaneFormsMatchScalarForAllPairs) {
  if (!zctest::HasAvx2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint16_t> store(static_cast<size_t>(kAvx2Ops) * 65536);
  // Views the heap buffer as one row of 65536 lanes per operation. At 9 * 65536 * 2 bytes, over 1
  // MB, it is too big to be a comfortable local array.
  uint16_t (*out)[65536] = reinterpret_cast<uint16_t (*)[65536]>(store.data());
  Avx2AllPairs(out);
  const char* names[kAvx2Ops] = {"Multiply", "Screen", "Overlay", "Lighten", "Darken",
                                 "Mix",      "ColorBurn", "ColorDodge", "Luma"};
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      const int want[kAvx2Ops] = {Multiply(x, y), Screen(x, y),    Overlay(x, y),    Lighten(x, y),
                                  Darken(x, y),   Mix(x, 48, y, 80), ColorBurn(x, y), ColorDodge(x, y),
                                  Luma(x, y, 255 - x)};
      for (int k = 0; k < kAvx2Ops; ++k) {
        ASSERT_EQ(out[k][x * 256 + y], want[k]) << names[k] << "(" << x << ", " << y << ")";
      }
    }
  }
  uint16_t p[16];
  Avx2PixelConst(p);
  // The four constants have to repeat for each of the four pixels in the register.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i % 4 + 1);
}

TEST(BlocksAvx2, ByteFormsMatchScalarForAllPairs) {
  if (!zctest::HasAvx2()) GTEST_SKIP() << "no AVX2";
  std::vector<uint8_t> store(static_cast<size_t>(kByteOps) * 65536);
  uint8_t (*out)[65536] = reinterpret_cast<uint8_t (*)[65536]>(store.data());
  Avx2BytePairs(out);
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      const int i = x * 256 + y;
      ASSERT_EQ(out[0][i], Screen(x, y)) << "Screen(" << x << ", " << y << ")";
      ASSERT_EQ(out[1][i], Overlay(x, y)) << "Overlay(" << x << ", " << y << ")";
      for (int w = 0; w < kMixCount; ++w) {
        const int wx = kMixWeights[w][0], wy = kMixWeights[w][1];
        ASSERT_EQ(out[2 + w][i], Mix(x, wx, y, wy)) << "Mix(" << x << ", " << wx << ", " << y << ", " << wy << ")";
      }
    }
  }
}

TEST(BlocksAvx2, LumaPerPixelMatchesScalar) {
  if (!zctest::HasAvx2()) GTEST_SKIP() << "no AVX2";
  const LumaPixels px = MakeLumaPixels();
  uint16_t out[16];
  // One register holds four pixels of four lanes, so p advances by 4 and i / 4 picks the pixel
  // within the step.
  for (size_t p = 0; p < px.want.size(); p += 4) {
    Avx2LumaPerPixel(&px.lanes[4 * p], out);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(out[i], px.want[p + i / 4]) << "pixel " << p + i / 4;
  }
}

// Knot curves, byte and 16-bit-lane forms, for every input: kernel-like
// knots, steps of 128 and more (a signed reading of the step would go
// wrong), a single jump, and random non-decreasing knots.
struct KnotResult {
  uint8_t bytes[256];
  uint16_t lanes[256];
};
// Fills bytes through the form that takes whole inputs with the knot and step tables, and lanes
// through the form that is handed base, slope and fraction already looked up.
ZC_TARGET_AVX2 KnotResult Avx2KnotCurve(const uint8_t (&k)[16]) {
  // Entry 15 keeps its zero, which makes the curve flat from 240 up. The other steps are stored as
  // unsigned bytes, so the knots must not decrease; a jump from 0 to 255 still fits.
  alignas(16) uint8_t d[16] = {};
  for (int i = 0; i < 15; ++i) d[i] = static_cast<uint8_t>(k[i + 1] - k[i]);
  // Both 128-bit halves get the same 16 entries, since AVX2 byte shuffles look up only within
  // their own half.
  const __m256i knots = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k)));
  const __m256i steps = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(d)));
  KnotResult r;
  for (int x0 = 0; x0 < 256; x0 += 32) {
    alignas(32) uint8_t x[32];
    for (int i = 0; i < 32; ++i) x[i] = static_cast<uint8_t>(x0 + i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.bytes + x0),
                        avx2::KnotCurveBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(x)), knots, steps));
  }
  for (int x0 = 0; x0 < 256; x0 += 16) {
    alignas(32) uint16_t base[16], slope[16], frac[16];
    // With the example knots, x = 39 gives base 18, slope 12 and fraction 7, so the result is 18 +
    // (84 >> 4) = 23.
    for (int i = 0; i < 16; ++i) {
      const int x = x0 + i;
      base[i] = k[x >> 4];
      slope[i] = d[x >> 4];
      frac[i] = static_cast<uint16_t>(x & 15);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.lanes + x0),
                        avx2::KnotInterp16(_mm256_load_si256(reinterpret_cast<const __m256i*>(base)),
                                           _mm256_load_si256(reinterpret_cast<const __m256i*>(slope)),
                                           _mm256_load_si256(reinterpret_cast<const __m256i*>(frac))));
  }
  return r;
}

TEST(BlocksAvx2, KnotCurvesMatchTableForEveryInput) {
  if (!zctest::HasAvx2()) GTEST_SKIP() << "no AVX2";
  struct Knots {
    const char* name;
    uint8_t k[16];
  };
  std::vector<Knots> sets = {
      {"example", {0, 8, 18, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}},
      {"identity", {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240}},
      {"jump", {0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      {"steep", {0, 130, 131, 131, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 254, 255}},
  };
  std::mt19937 rng(11);
  for (int s = 0; s < 8; ++s) {
    Knots r{"random", {}};
    int v = static_cast<int>(rng() & 63);
    for (int i = 0; i < 16; ++i) {
      r.k[i] = static_cast<uint8_t>(v);
      // Random steps stay below 64 and the clamp keeps the knots from decreasing. Steps of 128 and
      // more come from the jump and steep sets.
      v += static_cast<int>(rng() % 64);
      if (v > 255) v = 255;
    }
    sets.push_back(r);
  }
  for (const Knots& set : sets) {
    // The reference table is itself checked against worked numbers in the KnotCurves test.
    const CurveTable want = MakeKnotCurve(set.k);
    const KnotResult got = Avx2KnotCurve(set.k);
    for (int x = 0; x < 256; ++x) {
      ASSERT_EQ(got.bytes[x], want[x]) << set.name << " bytes, x = " << x;
      ASSERT_EQ(got.lanes[x], want[x]) << set.name << " lanes, x = " << x;
    }
  }
}

// RecipTable from the division form for every m, and ColorBurn from the
// shifted operand (the form that takes the reciprocal without a table).
ZC_TARGET_AVX2 void Avx2Recip(uint16_t* recip) {
  for (int m0 = 0; m0 < 256; m0 += 16) {
    const __m256i lo = avx2::RecipDiv32(_mm256_setr_epi32(m0, m0 + 1, m0 + 2, m0 + 3, m0 + 4, m0 + 5, m0 + 6, m0 + 7));
    const __m256i hi =
        avx2::RecipDiv32(_mm256_setr_epi32(m0 + 8, m0 + 9, m0 + 10, m0 + 11, m0 + 12, m0 + 13, m0 + 14, m0 + 15));
    // The pack works within each 128-bit half and leaves the quarters in the order 0, 2, 1, 3;
    // 0xD8 swaps the middle two back. It saturates as unsigned, so the reciprocal 65535 of m = 1
    // survives.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(recip + m0),
                        _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8));
  }
}

ZC_TARGET_AVX2 void Avx2BurnShifted(const uint16_t* recip, uint16_t* out) {
  for (int a = 0; a < 256; ++a) {
    // Shifting by 8 beforehand lets the upper 16 bits of the product equal (255 - a) * r >> 8. For
    // a = 100 and m = 200, 39680 * 327 >> 16 is 197, as in the unshifted form. Operands above
    // 32767 rely on the cast keeping the bit pattern.
    const __m256i inv = _mm256_set1_epi16(static_cast<short>((255 - a) << 8));
    for (int m0 = 0; m0 < 256; m0 += 16) {
      const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(recip + m0));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + a * 256 + m0), avx2::ColorBurnShifted16(inv, r));
    }
  }
}

TEST(BlocksAvx2, DivisionReciprocalAndShiftedBurn) {
  if (!zctest::HasAvx2()) GTEST_SKIP() << "no AVX2";
  uint16_t recip[256];
  Avx2Recip(recip);
  for (int m = 0; m < 256; ++m) ASSERT_EQ(recip[m], RecipTable[m]) << "m = " << m;
  std::vector<uint16_t> burn(65536);
  // Uses RecipTable instead of the freshly computed recip, so the burn form is judged
  // independently of the division form.
  Avx2BurnShifted(RecipTable.data(), burn.data());
  for (int a = 0; a < 256; ++a)
    for (int m = 0; m < 256; ++m) ASSERT_EQ(burn[a * 256 + m], ColorBurn(a, m)) << "ColorBurn(" << a << ", " << m << ")";
}

ZC_TARGET_AVX2 void Avx2LookupAll(const uint8_t* table, uint8_t* out) {
  // The table is prepared once and serves all eight blocks of 32 inputs.
  const avx2::ByteTable t = avx2::MakeByteTable(table);
  for (int x0 = 0; x0 < 256; x0 += 32) {
    alignas(32) uint8_t x[32];
    for (int i = 0; i < 32; ++i) x[i] = static_cast<uint8_t>(x0 + i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0),
                        avx2::LookupBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(x)), t));
  }
}

TEST(BlocksAvx2, ByteTableLookupForEveryInput) {
  if (!zctest::HasAvx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(3);
  uint8_t table[256], out[256];
  for (int rep = 0; rep < 4; ++rep) {
    // Neighbouring entries of a random table are unrelated, so a byte fetched from a wrong index
    // seldom matches by chance, and repeating with four tables makes that rarer still.
    for (uint8_t& v : table) v = static_cast<uint8_t>(rng());
    Avx2LookupAll(table, out);
    for (int x = 0; x < 256; ++x) ASSERT_EQ(out[x], table[x]) << "x = " << x;
  }
}

#endif  // ZC_HAVE_SIMD
}  // namespace
