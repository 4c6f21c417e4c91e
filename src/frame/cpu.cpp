/*
 * Turns processor facts into a feature word and a kernel level, and a feature word back into the
 * level an object computes at. On the way back, the word's cap selects a vector width, the width a
 * level, and the minimum with the best level is taken. A word can therefore lower the level but
 * never raise it above `best`.
 */
#include "frame/cpu.h"

#include "ZetConv2.h"

namespace zc {

uint32_t DecodeCpuFeatures(bool hasCpuid, uint32_t maxLeaf, uint32_t leaf1Edx) {
  if (!hasCpuid || maxLeaf < 1) return 0;
  uint32_t word = 0;
  if (leaf1Edx & (1u << 23)) word |= kCpuMMX;
  // kCpuSSE is two bits, so MMX, SSE and SSE2 together give 1 + 6 + 8 = 15.
  if (leaf1Edx & (1u << 25)) word |= kCpuSSE;
  if (leaf1Edx & (1u << 26)) word |= kCpuSSE2;
  return word;
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kPlain: return "plain";
    case SimdLevel::kSse2: return "SSE2";
    case SimdLevel::kSsse3: return "SSSE3";
    case SimdLevel::kAvx2: return "AVX2";
    case SimdLevel::kAvx512: return "AVX-512";
  }
  return "?";
}

SimdLevel DecodeSimdLevel(bool sse2, bool ssse3, bool avx2, bool avx512) {
  // A missing lower level hides the higher ones: AVX2 without SSSE3 yields kSse2.
  if (!sse2) return SimdLevel::kPlain;
  if (!ssse3) return SimdLevel::kSse2;
  if (!avx2) return SimdLevel::kSsse3;
  return avx512 ? SimdLevel::kAvx512 : SimdLevel::kAvx2;
}

SimdLevel LevelForWidth(int bits) {
  if (bits >= 512) return SimdLevel::kAvx512;
  if (bits >= 256) return SimdLevel::kAvx2;
  // SSE2 and SSSE3 share this width and the higher one is returned.
  if (bits >= 128) return SimdLevel::kSsse3;
  return SimdLevel::kPlain;
}

SimdLevel LevelCapOfWord(uint32_t word) {
  switch (word & E_CpuLevel_Mask) {
    case E_CpuLevel_Plain: return SimdLevel::kPlain;
    case E_CpuLevel_128: return LevelForWidth(128);
    case E_CpuLevel_256: return LevelForWidth(256);
    case E_CpuLevel_512: return LevelForWidth(512);
    // Passes every width threshold, so the minimum with `best` leaves `best` unchanged.
    default: return LevelForWidth(1 << 30);
  }
}

SimdLevel SimdLevelFor(uint32_t word, SimdLevel best) { return MinLevel(LevelCapOfWord(word), best); }

SimdLevel SimdLevelFor(uint32_t word) { return SimdLevelFor(word, BestSimdLevel()); }

SimdLevel VectorLevelFor(uint32_t word) {
  return (word & kCpuSSE2) ? SimdLevelFor(word) : SimdLevel::kPlain;
}

#ifndef ZC_HAVE_SIMD
// No vector kernels for this processor: everything runs the plain functions.
SimdLevel BestSimdLevel() { return SimdLevel::kPlain; }
#endif

}  // namespace zc

#ifndef ZC_HAVE_SIMD
extern "C" ZC2_API uint32_t GetCpuFeatures(void) { return 0; }
#endif
