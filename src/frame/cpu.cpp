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

SimdLevel DetectSimdLevel() {
  // libgcc's probe also checks that the OS saves the YMM state.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
  if (__builtin_cpu_supports("sse2")) return SimdLevel::kSse2;
  return SimdLevel::kPlain;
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
