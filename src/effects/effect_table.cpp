/*
 * Maps an effect type number to its functions and picks the one to run for given processor flags.
 * GetEffectEntry yields a pointer into a constant table, which callers must check for null before
 * passing the row to SelectFrameFunc. Nothing here changes at run time.
 */
#include "effects/effect_table.h"

// One header per effect family declares its functions.
#include "effects/cdfs_filter.h"
#include "effects/curve_effects.h"
#include "effects/blend_effects.h"
#include "effects/luma_effects.h"
#include "effects/hue_effect.h"
#include "effects/sketch_effects.h"
#include "effects/grade_effects.h"
// Each row: mask count, plain, MMX, SSE, SSE2, initialisation hook.

namespace zc {

namespace {

// The position of a row is its type number, so rows must not be reordered.
const EffectEntry kEffects[kEffectTypeCount] = {
    /* 0  */ {4, EffectNone, nullptr, nullptr, nullptr, nullptr},
    /* 1  */ {1, Effect1_C, Effect1_MMX, nullptr, Effect1_SSE2, nullptr},
    /* 2  */ {3, Effect2_C, Effect2_MMX, nullptr, Effect2_SSE2, nullptr},
    /* 3  */ {2, Effect3_C, nullptr, Effect3_SSE, Effect3_SSE2, nullptr},
    /* 4  */ {2, Effect4_C, Effect4_MMX, nullptr, Effect4_SSE2, nullptr},
    /* 5  */ {3, Effect5_C, Effect5_MMX, nullptr, Effect5_SSE2, nullptr},
    /* 6  */ {2, Effect6_C, nullptr, Effect6_SSE, Effect6_SSE2, nullptr},
    /* 7  */ {1, Effect7_C, Effect7_MMX, nullptr, Effect7_SSE2, nullptr},
    /* 8  */ {2, Effect8_C, Effect8_MMX, Effect8_SSE, Effect8_SSE2, nullptr},
    /* 9  */ {2, Effect9_C, nullptr, Effect9_SSE, Effect9_SSE2, nullptr},
    /* 10 */ {3, Effect10_C, Effect10_MMX, nullptr, Effect10_SSE2, Init10},
    /* 11 */ {1, Effect11_C, Effect11_MMX, nullptr, Effect11_SSE2, nullptr},
    /* 12 */ {1, Effect12_C, Effect12_MMX, nullptr, Effect12_SSE2, nullptr},
    /* 13 */ {1, Effect13_C, Effect13_MMX, nullptr, Effect13_SSE2, nullptr},
};

}  // namespace

const EffectEntry* GetEffectEntry(int type) {
  // The unsigned cast covers both ends in one comparison: -1 becomes a huge value and is rejected
  // like 14.
  if (static_cast<unsigned>(type) >= static_cast<unsigned>(kEffectTypeCount)) return nullptr;
  return &kEffects[type];
}

DFS::FrameFunc SelectFrameFunc(const EffectEntry& entry, uint32_t cpuFlags) {
  // A null variant leaves the earlier choice standing: type 3 with flags 1 stays plain, and type 1
  // with flags 5 keeps MMX.
  DFS::FrameFunc f = entry.plain;
  if ((cpuFlags & 1u) && entry.mmx) f = entry.mmx;
  if ((cpuFlags & 4u) && entry.sse) f = entry.sse;
  if ((cpuFlags & 8u) && entry.sse2) f = entry.sse2;
  return f;
}

}  // namespace zc
