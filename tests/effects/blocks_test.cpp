#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/blocks.h"
#include "effects/blocks_avx2.h"
#include "effects/blocks_sse2.h"
#include "frame/cpu.h"

namespace {

using namespace zc;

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

TEST(Blocks, BurnAndDodgeLimits) {
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(ColorBurn(a, 0), 0) << a;
    EXPECT_EQ(ColorDodge(a, 255), 255) << a;
  }
  for (int m = 1; m < 256; ++m) EXPECT_EQ(ColorBurn(255, m), 255) << m;
  for (int d = 0; d < 255; ++d) EXPECT_EQ(ColorDodge(0, d), 0) << d;
}

TEST(Blocks, KnotCurves) {
  const uint8_t k[16] = {0, 8, 18, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
  const CurveTable t = MakeKnotCurve(k);
  const uint8_t head[17] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8};
  for (int x = 0; x < 17; ++x) EXPECT_EQ(t[x], head[x]) << x;
  for (int x = 240; x < 256; ++x) EXPECT_EQ(t[x], 150) << x;
  // Between knots 18 and 30: 18 + (12 f) >> 4.
  EXPECT_EQ(t[32 + 15], 18 + ((12 * 15) >> 4));

  uint8_t id[16];
  for (int i = 0; i < 16; ++i) id[i] = static_cast<uint8_t>(16 * i);
  const CurveTable ident = MakeKnotCurve(id);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(ident[x], x < 241 ? x : 240) << x;
}

// Every lane form against its scalar definition over all byte pairs.
TEST(BlocksSse2, LaneFormsMatchScalarForAllPairs) {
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
          ASSERT_EQ(r[i], op.f(a[i], b[i])) << op.name << "(" << a[i] << ", " << b[i] << ")";
        }
      }
    }
  }
}

TEST(BlocksSse2, LumaMatchesScalar) {
  alignas(16) uint16_t b[8], g[8], r[8], out[8];
  uint32_t s = 12345;
  for (int iter = 0; iter < 4096; ++iter) {
    for (int i = 0; i < 8; ++i) {
      s = s * 1664525u + 1013904223u;
      b[i] = s >> 24;
      g[i] = (s >> 16) & 255;
      r[i] = (s >> 8) & 255;
    }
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
  for (int i = 0; i < 16; ++i) src[i] = static_cast<uint8_t>(i * 17);
  const __m128i v = sse2::LoadPartial(src, 16);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), sse2::Lookup8(inv.data(), v));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 255 - src[i]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), sse2::LookupPixels(inv.data(), nullptr, inv.data(), nullptr, v));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], (i % 4 == 0 || i % 4 == 2) ? 255 - src[i] : src[i]) << i;

  uint8_t dst[16];
  std::memset(dst, 0x5A, sizeof dst);
  sse2::StorePartial(dst, sse2::LoadPartial(src, 5), 7);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], i < 5 ? src[i] : (i < 7 ? 0 : 0x5A)) << i;
}

// The AVX2 lane forms over all byte pairs: results of op k for pair
// (x, y) land in out[k][x * 256 + y].
constexpr int kAvx2Ops = 9;
__attribute__((target("avx2"))) void Avx2AllPairs(uint16_t (*out)[65536]) {
  alignas(32) uint16_t r[16];
  for (int x = 0; x < 256; ++x) {
    for (int y0 = 0; y0 < 256; y0 += 16) {
      const __m256i va = _mm256_set1_epi16(static_cast<short>(x));
      const __m256i vb = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(y0)),
                                          _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
      const __m256i res[kAvx2Ops] = {
          avx2::Multiply16(va, vb),
          avx2::Screen16(va, vb),
          avx2::Overlay16(va, vb),
          avx2::Lighten16(va, vb),
          avx2::Darken16(va, vb),
          avx2::Mix16(va, avx2::Const16(48), vb, avx2::Const16(80)),
          avx2::ColorBurn16(va, vb, avx2::Gather16(RecipTable.data(), vb)),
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

__attribute__((target("avx2"))) void Avx2PixelConst(uint16_t* p) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), avx2::PixelConst16(1, 2, 3, 4));
}

TEST(BlocksAvx2, LaneFormsMatchScalarForAllPairs) {
  if (DetectSimdLevel() < SimdLevel::kAvx2) GTEST_SKIP() << "no AVX2";
  std::vector<uint16_t> store(static_cast<size_t>(kAvx2Ops) * 65536);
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
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i % 4 + 1);
}

}  // namespace
