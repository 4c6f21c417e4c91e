// The table of effect types: mask count, the plain per-frame function and its
// processor-specific variants (null where a type has none), and the
// initialisation hook.  CDFSFilter selects from it, the differential tests
// and the benchmarks iterate over it.
#ifndef ZC_EFFECTS_EFFECT_TABLE_H
#define ZC_EFFECTS_EFFECT_TABLE_H

#include <cstdint>

#include "ZetConv2.h"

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

// Entry of type 0 .. 13, nullptr outside.
const EffectEntry* GetEffectEntry(int type);

// The variant rule: plain, then MMX if bit 1, then SSE if bit 4, then SSE2 if
// bit 8; the last applicable one wins.
DFS::FrameFunc SelectFrameFunc(const EffectEntry& entry, uint32_t cpuFlags);

}  // namespace zc

#endif
