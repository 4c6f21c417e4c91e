// The instruction-set levels this processor runs, and the kernel tables a
// module has among them: the differential tests and the benchmarks iterate
// over these, so a table added for a level is covered without further change.
#ifndef ZC_TESTS_SUPPORT_LEVELS_H
#define ZC_TESTS_SUPPORT_LEVELS_H

#include <cstdint>
#include <vector>

#include "ZetConv2.h"
#include "frame/cpu.h"

namespace zctest {

// Plain up to the best level of this processor.
inline std::vector<zc::SimdLevel> RunnableLevels() {
  std::vector<zc::SimdLevel> v;
  for (int l = 0; l <= static_cast<int>(zc::BestSimdLevel()); ++l) v.push_back(static_cast<zc::SimdLevel>(l));
  return v;
}

// Each table of a module once, for the levels it is written for (a level
// that falls back to a lower table is skipped); plain first where the
// module has a plain table.
template <class T>
std::vector<const T*> LevelTables(const T& (*kernelsFor)(zc::SimdLevel), bool withPlain = true) {
  std::vector<const T*> v;
  for (zc::SimdLevel l : RunnableLevels()) {
    const T& t = kernelsFor(l);
    if (t.level != l || (!withPlain && l == zc::SimdLevel::kPlain)) continue;
    v.push_back(&t);
  }
  return v;
}

// The levels of those tables (vector levels only unless asked).
template <class T>
std::vector<zc::SimdLevel> TableLevels(const T& (*kernelsFor)(zc::SimdLevel), bool withPlain = false) {
  std::vector<zc::SimdLevel> v;
  for (const T* t : LevelTables(kernelsFor, withPlain)) v.push_back(t->level);
  return v;
}

// The vector tables only.
template <class T>
std::vector<const T*> VectorTables(const T& (*kernelsFor)(zc::SimdLevel)) {
  return LevelTables(kernelsFor, false);
}

// A feature word with every variant bit and the public level bits that
// reach `level` (the highest level of its vector width, which for a module
// without a table of its own there falls back to `level`'s table).
inline uint32_t WordForLevel(zc::SimdLevel level) {
  if (level == zc::SimdLevel::kPlain) return 15u | E_CpuLevel_Plain;
  if (zc::AtLeast(level, zc::SimdLevel::kAvx512)) return 15u | E_CpuLevel_512;
  return zc::AtLeast(level, zc::SimdLevel::kAvx2) ? 15u | E_CpuLevel_256 : 15u | E_CpuLevel_128;
}

inline bool HasAvx2() { return zc::AtLeast(zc::BestSimdLevel(), zc::SimdLevel::kAvx2); }

}  // namespace zctest

#endif
