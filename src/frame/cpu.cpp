#include "frame/cpu.h"

#include <cpuid.h>

#include "ZetConv2.h"

namespace zc {

uint32_t DecodeCpuFeatures(bool hasCpuid, uint32_t maxLeaf, uint32_t leaf1Edx) {
  if (!hasCpuid || maxLeaf < 1) return 0;
  uint32_t word = 0;
  if (leaf1Edx & (1u << 23)) word |= kCpuMMX;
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
  }
  return "?";
}

SimdLevel DecodeSimdLevel(bool sse2, bool ssse3, bool avx2) {
  if (!sse2) return SimdLevel::kPlain;
  if (!ssse3) return SimdLevel::kSse2;
  return avx2 ? SimdLevel::kAvx2 : SimdLevel::kSsse3;
}

SimdLevel BestSimdLevel() {
  static const SimdLevel best = [] {
    // libgcc's probe also checks that the OS saves the YMM state.
    __builtin_cpu_init();
    return DecodeSimdLevel(__builtin_cpu_supports("sse2"), __builtin_cpu_supports("ssse3"),
                           __builtin_cpu_supports("avx2"));
  }();
  return best;
}

SimdLevel LevelForWidth(int bits) {
  if (bits >= 256) return SimdLevel::kAvx2;
  if (bits >= 128) return SimdLevel::kSsse3;
  return SimdLevel::kPlain;
}

SimdLevel LevelCapOfWord(uint32_t word) {
  switch (word & E_CpuLevel_Mask) {
    case E_CpuLevel_Plain: return SimdLevel::kPlain;
    case E_CpuLevel_128: return LevelForWidth(128);
    case E_CpuLevel_256: return LevelForWidth(256);
    default: return LevelForWidth(1 << 30);
  }
}

SimdLevel SimdLevelFor(uint32_t word, SimdLevel best) { return MinLevel(LevelCapOfWord(word), best); }

SimdLevel SimdLevelFor(uint32_t word) { return SimdLevelFor(word, BestSimdLevel()); }

SimdLevel VectorLevelFor(uint32_t word) {
  return (word & kCpuSSE2) ? SimdLevelFor(word) : SimdLevel::kPlain;
}

}  // namespace zc

extern "C" ZC2_API uint32_t GetCpuFeatures(void) {
  // __get_cpuid_max(0) performs the flags-register toggle test for bit 21 on
  // 32-bit targets and returns 0 when the instruction is missing.
  unsigned sig = 0;
  const unsigned maxLeaf = __get_cpuid_max(0, &sig);
  if (maxLeaf == 0) return zc::DecodeCpuFeatures(maxLeaf != 0 || sig != 0, 0, 0);
  unsigned a, b, c, d;
  __cpuid(1, a, b, c, d);
  return zc::DecodeCpuFeatures(true, maxLeaf, d);
}
