// Processor features and instruction-set levels used for run-time dispatch.
#ifndef ZC_FRAME_CPU_H
#define ZC_FRAME_CPU_H

#include <cstdint>

namespace zc {

// Feature-word bits as reported by GetCpuFeatures().
enum : uint32_t {
  kCpuMMX = 1,
  kCpuSSE = 2 | 4,
  kCpuSSETest = 4,
  kCpuSSE2 = 8,
};

// The feature word from the identification registers: whether the
// identification instruction exists, the highest leaf of leaf 0 (EAX) and
// EDX of leaf 1.  Pure, so every case is testable without the hardware.
uint32_t DecodeCpuFeatures(bool hasCpuid, uint32_t maxLeaf, uint32_t leaf1Edx);

// Instruction-set level for the library's own dispatch of free functions.
// Plain is the definition; every level gives the same bytes.
enum class SimdLevel : int { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

// The best level this processor and operating system support (AVX2 needs the
// OS to save the YMM state).  Computed from cpuid each call; callers store
// their choice once.
SimdLevel DetectSimdLevel();

}  // namespace zc

#endif
