// Variant models of effect types 3, 6, 12 and 13 for the differential test:
// each turns the plain result into what the MMX / SSE / SSE2 variants must
// give (signature of VariantModel there).
#ifndef ZC_TESTS_EFFECTS_GRADE_SKETCH_POLICY_H
#define ZC_TESTS_EFFECTS_GRADE_SKETCH_POLICY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/blocks.h"
#include "effects/grade_effects.h"
#include "effects/grade_effects_kernels.h"

namespace zctest {

// Types 3 and 6: colour bytes as plain, fourth byte 255.
inline void ModelSketchFourth255(const uint8_t*, uint8_t* out, size_t n, const DFS::MaskPlanes*) {
  for (size_t i = 0; i < n; ++i) out[4 * i + 3] = 255;
}

// Type 12: the same table step, then min(255, x + m - ((x m) >> 8)) on all
// four bytes.
inline void ModelGrade12(const uint8_t* in, uint8_t* out, size_t n, const DFS::MaskPlanes* planes) {
  const uint8_t* m = planes->planes[0];
  std::memcpy(out, in, 4 * n);
  zc::ApplyGradeTable(out, static_cast<int>(n), 1, zc::Type12GradeTable(), 10);
  for (size_t i = 0; i < 4 * n; ++i) out[i] = static_cast<uint8_t>(zc::ScreenAlt(out[i], m[i]));
}

// Type 13: steps 1 and 2 in their integer forms on all four bytes (fourth
// colour component 0), then steps 3 to 5 as plain.
inline void ModelGrade13(const uint8_t* in, uint8_t* out, size_t n, const DFS::MaskPlanes* planes) {
  static const int lc[4] = {86, 46, 85, 0}, ec[4] = {104, 48, 85, 0};
  const uint8_t* m = planes->planes[0];
  const uint8_t* a = zc::Type13GradeTableA();
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) {
      int x = zc::ExclusionMixInt(zc::LightenMixInt(in[4 * i + c], lc[c]), ec[c]);
      if (c < 3) x = zc::SoftLight(a[256 * c + x], m[4 * i + c], 102);
      out[4 * i + c] = static_cast<uint8_t>(x);
    }
  zc::ApplyGradeTable(out, static_cast<int>(n), 1, zc::Type13GradeTableB(), 99);
}

}  // namespace zctest

#endif
