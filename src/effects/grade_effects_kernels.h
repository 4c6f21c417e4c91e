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

// A slope k of a parameter p >= 1 lies in [1, 2): k = 1 + f / 2^23 exactly,
// f = GradeSlopeFraction(p).
int32_t GradeSlopeFraction(int p);

// Type 12's variants on whole vectors: the base curve as
// min(v + (((v - 128) baseMul) >> 16), 255) with v = min(j + offset, 255), the
// luma groups as b + (((b - 4 L) groupMul) >> 16), clamped.  exact: both give
// every entry of the type's table.
struct Type12Mul {
  int16_t offset;
  int16_t baseMul;
  int16_t groupMul;
  bool exact;
};
const Type12Mul& GetType12Mul();

// Type 13's variants on whole vectors.  Steps 1 to 3 and the soft light's
// lift are byte look-ups (rows of 16, each repeated for both 128-bit halves);
// the soft light's weight is a high product by 102 << 8; step 5 is
// v + ((2 (v - 4 L) groupMul) >> 16) with v = j - (j > 128).  exact: groupMul
// gives every entry of the second table and the lift fits its lanes.
struct Type13Arith {
  alignas(32) uint8_t preRows[3][16][32];
  alignas(32) uint8_t liftRows[3][16][32];
  int16_t softMul;
  int16_t groupMul;
  bool exact;
};
const Type13Arith& GetType13Arith();

// Whole-pixel kernels of the vector variants over a prefix of whole steps;
// they return its length in pixels and the caller finishes the rest.
int64_t Effect12Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const Type12Mul& t);
int64_t Effect13Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const Type13Arith& a);

}  // namespace zc

#endif
