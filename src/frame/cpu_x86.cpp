// The processor probe on x86: the identification instruction.
#include <cpuid.h>

#include "ZetConv2.h"
#include "frame/cpu.h"

namespace zc {

SimdLevel BestSimdLevel() {
  static const SimdLevel best = [] {
    // libgcc's probe also checks that the OS saves the YMM state, and for
    // the 512-bit extensions the ZMM and mask registers.
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                        __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
    return DecodeSimdLevel(__builtin_cpu_supports("sse2"), __builtin_cpu_supports("ssse3"),
                           __builtin_cpu_supports("avx2"), avx512);
  }();
  return best;
}

bool HasWritePrefetch() {
  static const bool has = [] {
    unsigned a, b, c, d;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 8)) != 0;
  }();
  return has;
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
