// Processor features and instruction-set levels used for run-time dispatch.
#ifndef ZC_FRAME_CPU_H
#define ZC_FRAME_CPU_H

#include <cstddef>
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

// Instruction-set level of a kernel, in increasing order.  Every module keeps
// one table of kernels per level (its ...KernelsFor(level)); a table's
// `level` field names the level its kernels are written for, and
// ...KernelsFor(level) returns the highest table at or below `level`, so a
// level a module has no kernels for costs it nothing.  Plain is the
// definition; every level gives the same bytes as plain.
//
// Adding a level: a value here, its line in the probe and in
// LevelForWidth (src/frame/cpu.cpp), then a table in each module that has
// kernels for it.  The tests and benchmarks iterate over the levels and
// cover the new tables without further change.
enum class SimdLevel : int {
  kPlain = 0,
  kSse2 = 1,   // 128-bit vectors
  kSsse3 = 2,  // 128-bit vectors with byte shuffles
  kAvx2 = 3,   // 256-bit vectors
  kAvx512 = 4,  // 512-bit vectors: AVX-512 F, BW, DQ, VL, VBMI, VBMI2, VNNI (with FMA, BMI2)
};
constexpr int kSimdLevelCount = 5;

inline SimdLevel MinLevel(SimdLevel a, SimdLevel b) { return static_cast<int>(a) < static_cast<int>(b) ? a : b; }
inline bool AtLeast(SimdLevel a, SimdLevel b) { return static_cast<int>(a) >= static_cast<int>(b); }
const char* SimdLevelName(SimdLevel level);

// The best level from what the processor and operating system report (AVX2
// needs the OS to save the YMM state, the 512-bit level the ZMM and mask
// state as well; avx512 means every extension that level names).  Pure, for
// tests.
SimdLevel DecodeSimdLevel(bool sse2, bool ssse3, bool avx2, bool avx512 = false);
// The best level of this processor, probed once.  On arm64 the kernels of
// the 128-bit levels are built on Advanced SIMD and this is always
// LevelForWidth(128); on processors without vector kernels it is kPlain.
SimdLevel BestSimdLevel();

// Whether the prefetch for writing (PREFETCHW on x86) runs here, probed
// once.  Kernels that use it where the level does not imply it ask first.
bool HasWritePrefetch();

// A kernel or table of the vector kernel files in a dispatch list, or nullptr
// (the plain one serves) where those files are not built.
#ifdef ZC_HAVE_SIMD
#define ZC_VECTOR_KERNEL(f) (f)
constexpr bool kHaveVectorKernels = true;
#else
#define ZC_VECTOR_KERNEL(f) nullptr
constexpr bool kHaveVectorKernels = false;
#endif
// In a 128-bit table: the native Advanced SIMD kernel on arm64, where one
// takes the place of the x86 kernel built through SIMDe; the x86 kernel
// everywhere else.
#ifdef ZC_HAVE_NEON
#define ZC_NEON_OR(neon, x86) (neon)
#else
#define ZC_NEON_OR(neon, x86) (x86)
#endif
// A kernel or table of the 512-bit kernel files (*_avx512.cpp), which are
// built on x86 only, or nullptr.
#ifdef ZC_HAVE_AVX512
#define ZC_AVX512_KERNEL(f) (f)
#else
#define ZC_AVX512_KERNEL(f) nullptr
#endif
// Its arguments where the vector kernel files are built, nothing elsewhere
// (entries of kernel lists, for instance).
#ifdef ZC_HAVE_SIMD
#define ZC_IF_VECTOR(...) __VA_ARGS__
#else
#define ZC_IF_VECTOR(...)
#endif

// The highest level whose vectors are at most `bits` wide (0: plain).
SimdLevel LevelForWidth(int bits);

// The table of the highest level at or below `level` in a module's list of
// tables indexed by level (null where the module has none; plain must be
// there).  Levels of another architecture are null in its lists, and a list
// may stop after its highest table.
template <class T, size_t N>
const T& LevelTable(const T* const (&byLevel)[N], SimdLevel level) {
  static_assert(N >= 1 && N <= kSimdLevelCount, "at most one entry per level");
  int top = static_cast<int>(level);
  if (top > static_cast<int>(N) - 1) top = static_cast<int>(N) - 1;
  for (int i = top; i > 0; --i)
    if (byLevel[i]) return *byLevel[i];
  return *byLevel[0];
}

// Bits 16 .. 19 of a feature word (E_CpuLevel_* in ZetConv2.h): the cap they
// put on the level, or the best level for 0 (and values beyond the named ones).
SimdLevel LevelCapOfWord(uint32_t word);
// The level an object given `word` computes at: the word's cap on `best`.
// Pure, for tests; the one-argument form uses BestSimdLevel().
SimdLevel SimdLevelFor(uint32_t word, SimdLevel best);
SimdLevel SimdLevelFor(uint32_t word);
// For objects without named variants (the scalers, the overlay blend): the
// vector kernels need the word's SSE2 bit, otherwise plain.
SimdLevel VectorLevelFor(uint32_t word);

}  // namespace zc

#endif
