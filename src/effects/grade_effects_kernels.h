// Internal pieces of effect types 12 and 13 shared by the plain file, the
// vector file and the tests.
#ifndef ZC_EFFECTS_GRADE_EFFECTS_KERNELS_H
#define ZC_EFFECTS_GRADE_EFFECTS_KERNELS_H

#include <cstdint>

namespace zc {

// Type 13's variants: steps 1 to 3 per colour channel (pre), the square-root
// lift SqrtTable[pre] - pre used by the soft light, and steps 1 and 2 on the
// fourth byte (alpha).
struct Type13VariantTables {
  uint8_t pre[3][256];
  int16_t sqrtMinus[3][256];
  uint8_t alpha[256];
};
const Type13VariantTables& GetType13VariantTables();

// Type 12's variant screen on n bytes: min(255, x + m - ((x m) >> 8)).
void ScreenAltBytes_C(uint8_t* dst, const uint8_t* mask, int64_t n);
void ScreenAltBytes_SSE2(uint8_t* dst, const uint8_t* mask, int64_t n);

inline int ScreenAlt(int x, int m) {
  const int v = x + m - ((x * m) >> 8);
  return v < 255 ? v : 255;
}

}  // namespace zc

#endif
