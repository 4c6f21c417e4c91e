// Internal kernels of CNewScale: one resampling pass, shared by the vertical
// and the horizontal direction, in a plain form and vector variants.
#ifndef ZC_SCALE_NEW_SCALE_KERNELS_H
#define ZC_SCALE_NEW_SCALE_KERNELS_H

#include <cstdint>
#include <cstring>

#include "frame/cpu.h"

namespace zc {

// One pass for n-byte pixels.  For output line o (0 .. count-1) with tap
// position p = pos[o] and weights a = weights[2o], b = weights[2o+1], the
// source lines are A = lines + p * lineBytes and B = A + lineBytes; for every
// pixel x (0 .. pixels-1) and byte k (0 .. n-1):
//   out[x * outStride + n * o + k] = (A[n x + k] * a + B[n x + k] * b) >> 6
// The results go out transposed, so the vertical pass builds the
// intermediate column by column and the horizontal pass reads it line by line.
typedef void (*NewScalePassFn)(const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                               const uint16_t* weights, uint32_t count, uint32_t pixels,
                               uint8_t* out, size_t outStride);

void NewScalePass1_C(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                     uint8_t*, size_t);
void NewScalePass3_C(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                     uint8_t*, size_t);
void NewScalePass4_C(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                     uint8_t*, size_t);
void NewScalePass1_SSE2(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                        uint8_t*, size_t);
void NewScalePass3_SSE2(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                        uint8_t*, size_t);
void NewScalePass4_SSE2(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                        uint8_t*, size_t);
void NewScalePass1_AVX2(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                        uint8_t*, size_t);
void NewScalePass3_AVX2(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                        uint8_t*, size_t);
void NewScalePass4_AVX2(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                        uint8_t*, size_t);
#ifdef ZC_HAVE_NEON
// arm64's own passes, the 128-bit level's there.
void NewScalePass1_NEON(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                        uint8_t*, size_t);
void NewScalePass3_NEON(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                        uint8_t*, size_t);
void NewScalePass4_NEON(const uint8_t*, size_t, const uint32_t*, const uint16_t*, uint32_t, uint32_t,
                        uint8_t*, size_t);
#endif

// The plain pass restricted to output lines o0 .. o1-1 and pixels x0 .. x1-1;
// the vector variants use it for the parts that are not a whole tile.
void NewScalePassRect_C(uint32_t n, const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                        const uint16_t* weights, uint32_t o0, uint32_t o1, uint32_t x0, uint32_t x1,
                        uint8_t* out, size_t outStride);


// Point sampling, for tables whose used weights are all (64, 0): each output
// pixel is one source pixel.  One output row of `count` n-byte pixels taken
// from a source row of `width` pixels at the column positions `pos`:
//   out[j] = row[clamp(pos[j] - 1, 0, width - 1)]   (n bytes each)
// which is what the two passes give with weights (64, 0) and the padding.
// A non-null `keep` receives the same row.
typedef void (*NewScalePointFn)(const uint8_t* row, uint32_t width, const uint32_t* pos,
                                uint32_t count, uint8_t* out, uint8_t* keep);

// The plain gather for n = 1, 3, 4 (defined and instantiated in the plain
// file); the variants use it for their first pixel and their tails.
template <int N>
void NewScalePointC(const uint8_t* row, uint32_t width, const uint32_t* pos, uint32_t count,
                    uint8_t* out, uint8_t* keep);
// Positions 2j (step 2): pixel 0, then the odd pixels.
void NewScalePointHalf1_SSE2(const uint8_t*, uint32_t, const uint32_t*, uint32_t, uint8_t*, uint8_t*);
void NewScalePointHalf4_SSE2(const uint8_t*, uint32_t, const uint32_t*, uint32_t, uint8_t*, uint8_t*);
void NewScalePointHalf1_AVX2(const uint8_t*, uint32_t, const uint32_t*, uint32_t, uint8_t*, uint8_t*);
void NewScalePointHalf3_AVX2(const uint8_t*, uint32_t, const uint32_t*, uint32_t, uint8_t*, uint8_t*);
void NewScalePointHalf4_AVX2(const uint8_t*, uint32_t, const uint32_t*, uint32_t, uint8_t*, uint8_t*);
void NewScalePointHalf1_AVX512(const uint8_t*, uint32_t, const uint32_t*, uint32_t, uint8_t*, uint8_t*);

// Row form of the two passes for n = 1: each destination row is the
// vertical blend of its two padded source lines into one intermediate line
// (the transposed pass's intermediate for that row, padded the same way),
// then the horizontal blend of that line through a plan of byte selections.
//
// The plan covers the columns in groups of 8: each group's taps lie in one
// 16-byte window of the intermediate line, starting at line index
// window[g]; per pair of groups (g, g + 1) 64 bytes: the selections of g and
// g + 1 (16 each, tap pairs), then their weight pairs (16 each).  The groups
// are padded to a multiple of 4 with copies of the last column.
struct NewScaleRowPlan {
  uint32_t groups;        // multiple of 4
  const int32_t* window;  // groups entries
  const uint8_t* pairs;   // groups / 2 blocks of 64 bytes, 32-byte aligned
};
// Bytes of a plan for `count` columns: the windows, then the pair blocks.
size_t NewScaleRowPlanBytes(uint32_t count);
// Fills a plan at `mem` (32-byte aligned, NewScaleRowPlanBytes(count)
// bytes) from the column table; false when some group's taps do not fit one
// window.  count >= 1.
bool NewScaleBuildRowPlan(const uint32_t* pos, const uint16_t* weights, uint32_t count, uint8_t* mem);
// The plan built at `mem` for `count` columns.
NewScaleRowPlan NewScaleRowPlanAt(const uint8_t* mem, uint32_t count);
// out[x] = (a[x] * wa + b[x] * wb) >> 6 for x < pixels (pixels >= 32).
typedef void (*NewScaleRowVFn)(const uint8_t* a, const uint8_t* b, uint16_t wa, uint16_t wb,
                               uint32_t pixels, uint8_t* out);
// out[j] = (line[q] * a + line[q + 1] * b) >> 6 for j < count, (q, a, b) the
// column table's entry j; reads line[0 .. max window + 15].
typedef void (*NewScaleRowHFn)(const uint8_t* line, const NewScaleRowPlan& plan, uint32_t count,
                               uint8_t* out);
void NewScaleRowV1_AVX2(const uint8_t*, const uint8_t*, uint16_t, uint16_t, uint32_t, uint8_t*);
void NewScaleRowH1_AVX2(const uint8_t*, const NewScaleRowPlan&, uint32_t, uint8_t*);

// The kernels of one instruction-set level, per bytes per pixel 1, 3, 4.
// Point kernels by column step: 1 or 2 when pos[j] = step * j for every
// output column and the last one lies inside the row
// (step * (count - 1) <= width), else 0.  Step 1 is the row moved right by
// one pixel, a copy at every vector level.  A null point kernel means the
// plain gather.
struct NewScaleKernels {
  SimdLevel level;
  NewScalePassFn pass[3];
  NewScalePointFn pointShift[3];  // step 1
  NewScalePointFn pointHalf[3];   // step 2
  NewScaleRowVFn rowV1;           // row form for n = 1, or null
  NewScaleRowHFn rowH1;
};

extern const NewScaleKernels kNewScalePlain;
extern const NewScaleKernels kNewScaleSse2;
extern const NewScaleKernels kNewScaleAvx2;
extern const NewScaleKernels kNewScaleAvx512;

// The table for a level (pure; falls back to the next lower level).
const NewScaleKernels& NewScaleKernelsFor(SimdLevel level);

// A level's pass for n bytes per pixel; null for n other than 1, 3, 4.
NewScalePassFn NewScalePassFor(SimdLevel level, uint32_t n);
// A level's point kernel for n and a column step; the plain gather serves
// every case the level has no kernel for; null for other n.
NewScalePointFn NewScalePointFor(SimdLevel level, uint32_t n, uint32_t step);

// Cubic-convolution weight (parameter -1) of a tap at distance x, in 1/64.
int16_t NewScaleSinxx(float x);

// One row or column table entry: pos = i * ratio rounded to float, p = its
// integer part (returned), weights trunc(64 - 64 fr) and trunc(64 fr).
uint64_t NewScaleTap(uint32_t i, float ratio, uint16_t* w0, uint16_t* w1);

}  // namespace zc

#endif
