/*
 * Maps an effect type number and an instruction-set level to the functions that process a frame. A
 * caller fetches a row with GetEffectEntry, which takes it from the table EffectKernelsFor picks,
 * then passes the row and a feature word to SelectFrameFunc to get one function pointer. The level
 * decides which template instantiations a row holds, while the feature word decides which of its
 * slots is used. The tables are constant, so lookups change no shared state.
 */
#include "effects/effect_table.h"

// One header per effect family declares its functions.
#include "effects/blend_effects.h"
#include "effects/curve_effects.h"
#include "effects/grade_effects.h"
#include "effects/hue_effect.h"
#include "effects/luma_effects.h"
#include "effects/sketch_effects.h"

namespace zc {

// Type 0 has this in its plain slot and no variants, so every feature word selects it and the
// frame stays as it was.
void EffectNone(uint8_t*, int, int, DFS::MaskPlanes*) {}
void InitNone(int, int, DFS::MaskPlanes*) {}

// Each row: mask count, plain, MMX, SSE, SSE2, initialisation hook.
const EffectKernels kEffectsPlain = {
    SimdLevel::kPlain,
    {
        /* 0  */ {4, EffectNone, nullptr, nullptr, nullptr, nullptr},
        /* 1  */ {1, Effect1_C, nullptr, nullptr, nullptr, nullptr},
        /* 2  */ {3, Effect2_C, nullptr, nullptr, nullptr, nullptr},
        /* 3  */ {2, Effect3_C, nullptr, nullptr, nullptr, nullptr},
        /* 4  */ {2, Effect4_C, nullptr, nullptr, nullptr, nullptr},
        /* 5  */ {3, Effect5_C, nullptr, nullptr, nullptr, nullptr},
        /* 6  */ {2, Effect6_C, nullptr, nullptr, nullptr, nullptr},
        /* 7  */ {1, Effect7_C, nullptr, nullptr, nullptr, nullptr},
        /* 8  */ {2, Effect8_C, nullptr, nullptr, nullptr, nullptr},
        /* 9  */ {2, Effect9_C, nullptr, nullptr, nullptr, nullptr},
        /* 10 */ {3, Effect10_C, nullptr, nullptr, nullptr, Init10},
        /* 11 */ {1, Effect11_C, nullptr, nullptr, nullptr, nullptr},
        /* 12 */ {1, Effect12_C, nullptr, nullptr, nullptr, nullptr},
        /* 13 */ {1, Effect13_C, nullptr, nullptr, nullptr, nullptr},
    }};

#ifdef ZC_HAVE_SIMD
namespace {

// The slot names describe how a function is selected, not the instructions it runs:
// Effect12_MMX<L> and Effect12_SSE2<L> both forward to GradeVariant with the same L. The plain
// column is the same at every level, so a feature word of 0 gives the same function everywhere.
template <SimdLevel L>
constexpr EffectKernels VectorTable() {
  return {L,
          {
              /* 0  */ {4, EffectNone, nullptr, nullptr, nullptr, nullptr},
              /* 1  */ {1, Effect1_C, Effect1_MMX<L>, nullptr, Effect1_SSE2<L>, nullptr},
              /* 2  */ {3, Effect2_C, Effect2_MMX<L>, nullptr, Effect2_SSE2<L>, nullptr},
              /* 3  */ {2, Effect3_C, nullptr, Effect3_SSE<L>, Effect3_SSE2<L>, nullptr},
              /* 4  */ {2, Effect4_C, Effect4_MMX<L>, nullptr, Effect4_SSE2<L>, nullptr},
              /* 5  */ {3, Effect5_C, Effect5_MMX<L>, nullptr, Effect5_SSE2<L>, nullptr},
              /* 6  */ {2, Effect6_C, nullptr, Effect6_SSE<L>, Effect6_SSE2<L>, nullptr},
              /* 7  */ {1, Effect7_C, Effect7_MMX<L>, nullptr, Effect7_SSE2<L>, nullptr},
              /* 8  */ {2, Effect8_C, Effect8_MMX<L>, Effect8_SSE<L>, Effect8_SSE2<L>, nullptr},
              /* 9  */ {2, Effect9_C, nullptr, Effect9_SSE<L>, Effect9_SSE2<L>, nullptr},
              /* 10 */ {3, Effect10_C, Effect10_MMX<L>, nullptr, Effect10_SSE2<L>, Init10},
              /* 11 */ {1, Effect11_C, Effect11_MMX<L>, nullptr, Effect11_SSE2<L>, nullptr},
              /* 12 */ {1, Effect12_C, Effect12_MMX<L>, nullptr, Effect12_SSE2<L>, nullptr},
              /* 13 */ {1, Effect13_C, Effect13_MMX<L>, nullptr, Effect13_SSE2<L>, nullptr},
          }};
}

}  // namespace

const EffectKernels kEffectsSse2 = VectorTable<SimdLevel::kSse2>();
const EffectKernels kEffectsAvx2 = VectorTable<SimdLevel::kAvx2>();
#ifdef ZC_HAVE_AVX512
const EffectKernels kEffectsAvx512 = VectorTable<SimdLevel::kAvx512>();
#endif
#endif

const EffectKernels& EffectKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2, AVX-512.
  static const EffectKernels* const kByLevel[kSimdLevelCount] = {&kEffectsPlain, ZC_VECTOR_KERNEL(&kEffectsSse2), nullptr,
                                                                 ZC_VECTOR_KERNEL(&kEffectsAvx2),
                                                                 ZC_AVX512_KERNEL(&kEffectsAvx512)};
  return LevelTable(kByLevel, level);
}

const EffectEntry* GetEffectEntry(int type, SimdLevel level) {
  // The unsigned cast lets one comparison reject both ends: -1 becomes a huge value and fails just
  // as 14 does.
  if (static_cast<unsigned>(type) >= static_cast<unsigned>(kEffectTypeCount)) return nullptr;
  // Points into a constant table with static lifetime, so the caller may keep the pointer and must
  // not free it.
  return &EffectKernelsFor(level).types[type];
}

DFS::FrameFunc SelectFrameFunc(const EffectEntry& entry, uint32_t cpuFlags) {
  DFS::FrameFunc f = entry.plain;
  // The order of these tests sets the priority, and a null slot keeps the earlier choice. With
  // flags 5 (1 + 4), type 8 ends on its SSE function, while type 1 has none and stays on MMX; with
  // 13, both end on SSE2.
  if ((cpuFlags & 1u) && entry.mmx) f = entry.mmx;
  if ((cpuFlags & 4u) && entry.sse) f = entry.sse;
  if ((cpuFlags & 8u) && entry.sse2) f = entry.sse2;
  return f;
}

}  // namespace zc
