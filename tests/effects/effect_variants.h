// The per-frame functions of an effect type from the per-level tables.
#ifndef ZC_TESTS_EFFECTS_EFFECT_VARIANTS_H
#define ZC_TESTS_EFFECTS_EFFECT_VARIANTS_H

#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "support/effect_scene.h"
#include "support/levels.h"

namespace zctest {

// The vector-named variants (MMX, SSE, SSE2) of a type at every vector
// level this processor runs; with the plain function first if asked.
inline std::vector<DFS::FrameFunc> EffectVariants(int type, bool withPlain = false) {
  std::vector<DFS::FrameFunc> v;
  if (withPlain) v.push_back(zc::kEffectsPlain.types[type].plain);
  for (const zc::EffectKernels* t : VectorTables(zc::EffectKernelsFor)) {
    const zc::EffectEntry& e = t->types[type];
    for (DFS::FrameFunc f : {e.mmx, e.sse, e.sse2})
      if (f) v.push_back(f);
  }
  return v;
}

// One variant column (e.g. &EffectEntry::sse2) at every vector level.
inline std::vector<DFS::FrameFunc> EffectColumn(int type, DFS::FrameFunc zc::EffectEntry::*column) {
  std::vector<DFS::FrameFunc> v;
  for (const zc::EffectKernels* t : VectorTables(zc::EffectKernelsFor))
    if (t->types[type].*column) v.push_back(t->types[type].*column);
  return v;
}

// The plain function, then every variant at every vector level, named.
inline std::vector<EffectFn> EffectFns(int type) {
  const std::string base = "Effect" + std::to_string(type);
  std::vector<EffectFn> v = {{base + "_C", zc::kEffectsPlain.types[type].plain, false}};
  for (const zc::EffectKernels* t : VectorTables(zc::EffectKernelsFor)) {
    const zc::EffectEntry& e = t->types[type];
    const std::string at = std::string(" at ") + zc::SimdLevelName(t->level);
    if (e.mmx) v.push_back({base + "_MMX" + at, e.mmx, true});
    if (e.sse) v.push_back({base + "_SSE" + at, e.sse, true});
    if (e.sse2) v.push_back({base + "_SSE2" + at, e.sse2, true});
  }
  return v;
}

}  // namespace zctest

#endif
