// The table of effect types, one per instruction-set level: mask count, the
// plain per-frame function and its processor-specific variants (null where a
// type has none), and the initialisation hook.  CDFSFilter selects from it,
// the differential tests and the benchmarks iterate over it.
#ifndef ZC_EFFECTS_EFFECT_TABLE_H
#define ZC_EFFECTS_EFFECT_TABLE_H

#include <cstdint>

#include "ZetConv2.h"
#include "frame/cpu.h"

namespace zc {

struct EffectEntry {
  int maskCount;          // masks the type requires (type 0: up to 4, not compared)
  DFS::FrameFunc plain;   // null while the type is not available
  DFS::FrameFunc mmx;     // selected by feature bit 1
  DFS::FrameFunc sse;     // selected by feature bit 4
  DFS::FrameFunc sse2;    // selected by feature bit 8
  DFS::InitFunc init;     // null: InitNone
};

constexpr int kEffectTypeCount = 14;

// The variants at one level compute the same behaviour as at every other
// vector level; the plain table has no variants, so every word selects the
// plain functions there.
struct EffectKernels {
  SimdLevel level;
  EffectEntry types[kEffectTypeCount];
};

extern const EffectKernels kEffectsPlain;
extern const EffectKernels kEffectsSse2;
extern const EffectKernels kEffectsAvx2;
extern const EffectKernels kEffectsAvx512;  // x86 only (ZC_AVX512_KERNEL)

// The table for a level (pure; falls back to the next lower level).
const EffectKernels& EffectKernelsFor(SimdLevel level);

// Entry of type 0 .. 13 at a level, nullptr outside.
const EffectEntry* GetEffectEntry(int type, SimdLevel level);

// The variant rule: plain, then MMX if bit 1, then SSE if bit 4, then SSE2 if
// bit 8; the last applicable one wins.
DFS::FrameFunc SelectFrameFunc(const EffectEntry& entry, uint32_t cpuFlags);

// Type 0: the per-frame function and initialisation hook that do nothing.
void EffectNone(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
void InitNone(int width, int height, DFS::MaskPlanes* planes);

}  // namespace zc

#endif
