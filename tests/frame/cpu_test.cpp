/*
 * Tests the choices made from the processor's features and a few support routines. Made-up CPUID
 * answers go through the decoders, so those results do not depend on the machine: flags become a
 * feature word, the word caps a SIMD level, and the level picks a table. One test asks the real
 * processor instead, and the preprocessor picks what it expects. The ordinal lookup, the checked
 * size product and the aligned blocks are tested separately. The tests share no state and need no
 * order.
 */
#include <gtest/gtest.h>

#include "ZetConv2.h"
#include "frame/cpu.h"
#include "frame/memory.h"

namespace {

// Bit positions in EDX of CPUID leaf 1; the decoded word packs the same features into its low four
// bits.
constexpr uint32_t kMMX = 1u << 23, kSSE = 1u << 25, kSSE2 = 1u << 26;

TEST(CpuFeatures, DecodesLeafOneEdx) {
  struct Case { bool cpuid; uint32_t maxLeaf, edx, word; };
  // Across the rows MMX adds 1, SSE adds 6 and SSE2 adds 8: MMX with SSE is 7, MMX with SSE2 is 9,
  // the three together 15.
  const Case cases[] = {
      {true, 1, kMMX | kSSE, 7},
      {true, 1, kMMX, 1},
      {true, 1, kMMX | kSSE2, 9},
      {true, 5, kMMX | kSSE | kSSE2, 15},
      {true, 1, 0, 0},
      {true, 0, kMMX | kSSE | kSSE2, 0},  // highest leaf 0: leaf 1 is not read
      {false, 13, kMMX | kSSE | kSSE2, 0},
      {true, 1, ~(kMMX | kSSE | kSSE2), 0},  // other bits ignored
  };
  for (const Case& c : cases)
    EXPECT_EQ(zc::DecodeCpuFeatures(c.cpuid, c.maxLeaf, c.edx), c.word)
        << "maxLeaf " << c.maxLeaf << " edx " << std::hex << c.edx;
}

// x86-64 has SSE2 as its baseline; arm64 reports the same word and the
// 128-bit level, its kernels being built on Advanced SIMD; other processors
// have no vector kernels and report 0.
TEST(CpuFeatures, ThisProcessorsWordAndLevel) {
#if defined(__x86_64__) || defined(__aarch64__)
  EXPECT_EQ(GetCpuFeatures(), 15u);
  EXPECT_NE(zc::BestSimdLevel(), zc::SimdLevel::kPlain);
#endif
#if defined(__aarch64__)
  EXPECT_EQ(zc::BestSimdLevel(), zc::LevelForWidth(128));
#endif
#ifndef ZC_HAVE_SIMD
  EXPECT_EQ(GetCpuFeatures(), 0u);
  EXPECT_EQ(zc::BestSimdLevel(), zc::SimdLevel::kPlain);
#endif
}

TEST(SimdLevels, DecodeAndCapByTheWord) {
  using zc::SimdLevel;
  // The flags form a ladder: one counts only when those before it are set, so (true, false, true)
  // stops at SSE2.
  EXPECT_EQ(zc::DecodeSimdLevel(false, false, false), SimdLevel::kPlain);
  EXPECT_EQ(zc::DecodeSimdLevel(false, true, true), SimdLevel::kPlain);
  EXPECT_EQ(zc::DecodeSimdLevel(true, false, true), SimdLevel::kSse2);
  EXPECT_EQ(zc::DecodeSimdLevel(true, true, false), SimdLevel::kSsse3);
  EXPECT_EQ(zc::DecodeSimdLevel(true, true, true), SimdLevel::kAvx2);
  EXPECT_EQ(zc::DecodeSimdLevel(true, true, true, true), SimdLevel::kAvx512);
  EXPECT_EQ(zc::DecodeSimdLevel(true, true, false, true), SimdLevel::kSsse3);  // never without AVX2
  // `word` carries the caller's cap, `best` what the processor offers, and the lower wins: a
  // 256-bit cap turns AVX-512 into AVX2 but leaves SSSE3 as it is.
  const struct {
    uint32_t word;
    SimdLevel best, want;
  } cases[] = {
      {15, SimdLevel::kAvx2, SimdLevel::kAvx2},
      {0, SimdLevel::kSse2, SimdLevel::kSse2},  // the level bits alone; variants are the classes' concern
      {15 | E_CpuLevel_Plain, SimdLevel::kAvx2, SimdLevel::kPlain},
      {15 | E_CpuLevel_128, SimdLevel::kAvx2, SimdLevel::kSsse3},
      {15 | E_CpuLevel_128, SimdLevel::kSse2, SimdLevel::kSse2},
      {15 | E_CpuLevel_256, SimdLevel::kAvx2, SimdLevel::kAvx2},
      {15 | E_CpuLevel_256, SimdLevel::kSsse3, SimdLevel::kSsse3},  // never above the processor
      {15 | E_CpuLevel_256, SimdLevel::kPlain, SimdLevel::kPlain},
      {15 | E_CpuLevel_256, SimdLevel::kAvx512, SimdLevel::kAvx2},
      {15 | E_CpuLevel_512, SimdLevel::kAvx512, SimdLevel::kAvx512},
      {15 | E_CpuLevel_512, SimdLevel::kAvx2, SimdLevel::kAvx2},
      {15 | E_CpuLevel_128, SimdLevel::kAvx512, SimdLevel::kSsse3},
      {15, SimdLevel::kAvx512, SimdLevel::kAvx512},
      {15 | 0xF0000u, SimdLevel::kAvx2, SimdLevel::kAvx2},  // unnamed values: the best
      {15 | 0xF0000u, SimdLevel::kAvx512, SimdLevel::kAvx512},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zc::SimdLevelFor(c.word, c.best), c.want) << std::hex << c.word << " " << zc::SimdLevelName(c.best);
  // Tables of a level fall back to the highest one at or below it.
  static const int a = 0, b = 1, d = 3;
  // Index 2 is null, and entries after &d are zeroed by the language, so the lookup must step down
  // over an inner gap and from the top.
  static const int* const byLevel[zc::kSimdLevelCount] = {&a, &b, nullptr, &d};
  EXPECT_EQ(&zc::LevelTable(byLevel, SimdLevel::kPlain), &a);
  EXPECT_EQ(&zc::LevelTable(byLevel, SimdLevel::kSse2), &b);
  EXPECT_EQ(&zc::LevelTable(byLevel, SimdLevel::kSsse3), &b);
  EXPECT_EQ(&zc::LevelTable(byLevel, SimdLevel::kAvx2), &d);
  EXPECT_EQ(&zc::LevelTable(byLevel, SimdLevel::kAvx512), &d);
  // A list may stop after its highest table.
  static const int* const shortList[] = {&a, &b};
  // Only two entries exist, so the level has to be clamped to the array's length before indexing.
  EXPECT_EQ(&zc::LevelTable(shortList, SimdLevel::kAvx512), &b);
  EXPECT_EQ(&zc::LevelTable(shortList, SimdLevel::kPlain), &a);
}

TEST(Ordinals, CoverExactly101To121) {
  EXPECT_EQ(ZetConv2ProcByOrdinal(100), nullptr);
  EXPECT_EQ(ZetConv2ProcByOrdinal(122), nullptr);
  EXPECT_EQ(ZetConv2ProcByOrdinal(0), nullptr);
  EXPECT_EQ(ZetConv2ProcByOrdinal(-101), nullptr);
  // The loop below proves only non-null, so these addresses catch entries that are swapped or
  // shifted.
  EXPECT_EQ(ZetConv2ProcByOrdinal(101), reinterpret_cast<void*>(&RGB555ToRGB32));
  EXPECT_EQ(ZetConv2ProcByOrdinal(111), reinterpret_cast<void*>(&MMXRGB32ToYV12));
  EXPECT_EQ(ZetConv2ProcByOrdinal(118), reinterpret_cast<void*>(&YV12ToRGB555));
  EXPECT_EQ(ZetConv2ProcByOrdinal(121), reinterpret_cast<void*>(&MMXYV12ToRGB24));
  for (int o = 101; o <= 121; ++o) EXPECT_NE(ZetConv2ProcByOrdinal(o), nullptr) << o;
}

TEST(Memory, CheckedMulRefusesOverflowAndNegatives) {
  size_t out = 0;
  EXPECT_TRUE(zc::CheckedMul(1920, 1080, 4, &out));
  EXPECT_EQ(out, 1920u * 1080u * 4u);
  EXPECT_FALSE(zc::CheckedMul(-1, 4, &out));
  EXPECT_FALSE(zc::CheckedMul(INT64_MAX, 3, &out));
  // The first two factors already make 2^70, past 64 bits.
  EXPECT_FALSE(zc::CheckedMul(1LL << 40, 1LL << 30, 1 << 10, &out));
}

TEST(Memory, AlignedBlocks) {
  void* p = zc::AlignedCalloc(100, 4096);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
  // Byte 99 is the last one requested, so zeroing must reach the end.
  EXPECT_EQ(static_cast<uint8_t*>(p)[99], 0);
  zc::AlignedFree(p);
  // A zero-byte request gives null, so null alone does not mean that memory ran out.
  EXPECT_EQ(zc::AlignedAlloc(0, 16), nullptr);
}

}  // namespace
