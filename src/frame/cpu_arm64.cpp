// The processor probe on arm64.  Advanced SIMD is part of every arm64
// processor, and the 128-bit kernels are built on it (frame/intrin.h, or a
// native *_neon.cpp file), so the answer is fixed: the 128-bit level with
// byte shuffles (one table lookup here), and the feature word of an x86 with
// SSE2 (15), so that a client passing GetCpuFeatures() to the classes selects
// the same variants, and gets the same bytes, as on x86-64.
#include "ZetConv2.h"
#include "frame/cpu.h"

namespace zc {

SimdLevel BestSimdLevel() { return LevelForWidth(128); }

// PRFM for store is part of the base instruction set.
bool HasWritePrefetch() { return true; }

}  // namespace zc

extern "C" ZC2_API uint32_t GetCpuFeatures(void) { return zc::kCpuMMX | zc::kCpuSSE | zc::kCpuSSE2; }
