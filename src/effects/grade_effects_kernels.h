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

// Type 13's variants on whole vectors, all in 16-bit lanes.  Steps 1 to 3
// per channel c and byte x:
//   s1 = x + ((w1 subs(lighten[c], x) - x) >> 8)
//   v  = s1 + ((exclusionK[c] - s1 - w2 q) >> 8), q = (s1 exclusionShifted[c]) >> 16
//   y  = min(v + (((v - 128) baseMul) >> 16), 255)
// (the integer steps 1 and 2 rewritten with their weights w1 = 102 and
// w2 = 51, exclusionK = 51 c + 12 256 adding the base curve's offset 12,
// then the curve's slope).  The weights are data so that the compiler keeps
// them as multiplies.
// The soft light's lift SqrtTable[y] - y from row h = ((y + liftOffset) >> 4)
// & 15 and l = (y + liftOffset) & 15 (bytes, wrapping):
//   lift = (2 liftSlope[h] l + liftScale[h] liftBase[h]) >> 8.
// The soft light's weight is a high product by 102 << 8; step 5 is
// v + ((2 (v - 4 L) groupMul) >> 16) with v = j - (j > 128).  exact: these
// forms give every entry of the chained steps' tables and the second table.
struct Type13Arith {
  alignas(16) int8_t liftSlope[16];
  alignas(16) uint8_t liftScale[16];
  alignas(16) int8_t liftBase[16];
  int16_t lighten[3];
  uint16_t exclusionShifted[3];
  int16_t exclusionK[3];
  int16_t w1, w2;
  int16_t baseMul;
  uint8_t liftOffset;
  int16_t softMul;
  int16_t groupMul;
  bool exact;
};
// The scalar forms of the vector steps above (checked against the tables).
int Type13PreArith(const Type13Arith& a, int c, int x);
int Type13LiftArith(const Type13Arith& a, int y);
const Type13Arith& GetType13Arith();

// Whole-pixel kernels of the vector variants over a prefix of whole steps;
// they return its length in pixels and the caller finishes the rest.
int64_t Effect12Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const Type12Mul& t);
int64_t Effect13Pixels_AVX2(uint8_t* frame, const uint8_t* mask, int64_t n, const Type13Arith& a);
// x86 only (ZC_HAVE_AVX512).
int64_t Effect12Pixels_AVX512(uint8_t* frame, const uint8_t* mask, int64_t n, const Type12Mul& t);
int64_t Effect13Pixels_AVX512(uint8_t* frame, const uint8_t* mask, int64_t n, const Type13Arith& a);

}  // namespace zc

#endif
