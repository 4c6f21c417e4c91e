// Effect types 12 (graded screen) and 13 (tinted soft light), the grade
// tables they read and the per-channel operations of type 13.
#ifndef ZC_EFFECTS_GRADE_EFFECTS_H
#define ZC_EFFECTS_GRADE_EFFECTS_H

#include <cstdint>

#include "ZetConv2.h"
#include "frame/cpu.h"

namespace zc {

// A grade table: three base curves (blue, green, red; bytes 0 .. 767), then
// for each luma group L = 0 .. 63 three curves at 768 + 768 L + 256 c.
constexpr int kGradeBaseSize = 768;
constexpr int kGradeTableSize = 768 + 64 * 768;

// Fills the base curves from (brightness, contrast) and, when lumaContrast is
// not 0, the luma-group curves; with lumaContrast 0 that section is left as
// it was.  Parameters 0 .. 99.
void BuildGradeTable(uint8_t* table, int brightness, int contrast, int lumaContrast);

// Rewrites blue, green and red of width x height pixels through the base
// curves (useLuma 0) or the curves of the pixel's luma group
// L = (B + 2G + R) >> 4.  The fourth byte is not touched.
void ApplyGradeTable(uint8_t* frame, int width, int height, const uint8_t* table, int useLuma);

// Process-wide immutable tables, built once on first use (thread-safe):
// type 12 reads the luma-group curves of (10, 10, 10); type 13 the base
// curves of (5, 20) and the luma-group curves of (0, 0, 99).  No selection
// rewrites them, so objects of either type never affect each other.
const uint8_t* Type12GradeTable();
const uint8_t* Type13GradeTableA();
const uint8_t* Type13GradeTableB();

// 256 entries: floor(256 sqrt(i / 255)) in single precision, entry 255 = 255.
const uint8_t* SqrtTable();

// Type 13's per-channel operations (plain forms).
int LightenMix(int x, int c, double alpha);
int ExclusionMix(int x, int c, double alpha);
int SoftLight(int x, int m, int w);

// The integer forms of type 13's steps 1 and 2 used by its MMX- and
// SSE2-named variants: plain result or one less.
inline int LightenMixInt(int x, int c) { return (102 * (x > c ? x : c) + 153 * x) >> 8; }
inline int ExclusionMixInt(int x, int c) {
  const int e = x + c - ((x * c) >> 7);
  return (51 * e + 204 * x) >> 8;
}

// The screen form of type 12's variants.
inline int ScreenAlt(int x, int m) {
  const int v = x + m - ((x * m) >> 8);
  return v < 255 ? v : 255;
}

// Type 12.  Plain: grade table, then Screen (effects/blocks.h) with mask 0
// on blue, green and red; the fourth byte is unchanged.
// MMX / SSE2: the same table step, then min(255, x + m - ((x m) >> 8)) on all
// four bytes, so the fourth byte becomes that blend of the frame's and mask
// 0's fourth bytes.  Any pixel count, any frame alignment.
void Effect12_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
// The vector-named variants of types 12 and 13 at one level.
void GradeVariant(SimdLevel level, int type, uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);

template <SimdLevel L>
void Effect12_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  GradeVariant(L, 12, frame, width, height, planes);
}
template <SimdLevel L>
void Effect12_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  GradeVariant(L, 12, frame, width, height, planes);
}

// Type 13.  Plain: the fourth byte is unchanged.
// MMX / SSE2: steps 1 and 2 in their integer forms; they run on all four
// bytes with 0 as the fourth colour component, which maps a fourth byte A to
// f(f(A)) with f(a) = (255 a) >> 8, that is max(A - 2, 0); steps 3 to 5 do
// not touch it.  Any pixel count, any frame alignment.
void Effect13_C(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes);
template <SimdLevel L>
void Effect13_MMX(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  GradeVariant(L, 13, frame, width, height, planes);
}
template <SimdLevel L>
void Effect13_SSE2(uint8_t* frame, int width, int height, DFS::MaskPlanes* planes) {
  GradeVariant(L, 13, frame, width, height, planes);
}

}  // namespace zc

#endif
