// Internal kernels of the planar cubic resampler.  Declarations and POD
// only: this header is included by the AVX2 file.
#ifndef ZC_SCALE_YV12_RESAMPLER_KERNELS_H
#define ZC_SCALE_YV12_RESAMPLER_KERNELS_H

#include <cstdint>

#include "frame/cpu.h"

namespace zc {

constexpr int kResampleMaxWidth = 2000;
constexpr int kResampleMaxHeight = 1500;
constexpr int kCubicTableSize = 2048;

// Cubic-convolution kernel k(i / 1024) * 16384, truncated, for 0 <= i < 2048.
// Parameter -0.85 for reductions, -0.65 for enlargements.  Built once.
const int32_t* CubicReductionTable();
const int32_t* CubicEnlargementTable();

// Source positions along one axis: destination sample i is taken at source
// index pos[i] plus frac[i] / 1024.  The first and last `edge` samples use the
// linear filter, the rest the four-tap filter with `kernel`.
struct ResampleAxis {
  int32_t dstSize;
  int32_t edge;
  const int32_t* kernel;
  int32_t pos[kResampleMaxWidth];
  int32_t frac[kResampleMaxWidth];
};

// dstSize must be 1 .. kResampleMaxWidth and srcSize >= 1.
void BuildResampleAxis(int srcSize, int dstSize, ResampleAxis* axis);
// Positions and fractions of the whole groups of 4 samples of the axis at
// `ratio`; returns how many samples it filled.
int BuildResampleAxis_SSE2(float ratio, int dstSize, ResampleAxis* axis);

// One 8-bit plane, rows exactly one plane width apart; scratch holds
// srcHeight x dstWidth bytes.  False (nothing written) for sizes outside
// 1 .. 2000 x 1500 destination or non-positive sources, or null pointers.
typedef bool (*ResamplePlaneFn)(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst,
                                int dstWidth, int dstHeight, uint8_t* scratch);
bool ResamplePlane(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst, int dstWidth,
                   int dstHeight, uint8_t* scratch);

// Row kernels of the vector variants; every one gives the plain bytes.
//
// The four-tap columns of a row whose taps all lie inside it: column i reads
// row[offset[i] .. offset[i] + 3] and gives C(sum of products >> 14).  The
// plan is padded to a multiple of 32 columns (copies of the last column) so
// every kernel runs whole vector steps.
constexpr int kPlanColumns = kResampleMaxWidth + 32;
struct ResampleHPlan {
  int32_t n;
  int32_t offset[kPlanColumns];
  // Block b holds columns 8b .. 8b + 7 as groups A (8b ..) and B (8b + 4 ..):
  // [A taps 0,1 | B taps 0,1 | A taps 2,3 | B taps 2,3], 4 pairs each.
  alignas(32) int16_t weights[kPlanColumns / 8][32];
  // Start of a 16-byte window inside the row holding all taps of each group
  // of 4 columns (both groups of a block share one where it reaches);
  // window[2 b] is -1 where block b does not fit.
  int32_t window[kPlanColumns / 4];
  int32_t windowBlocks;  // leading blocks that all fit their windows
  int32_t sharedBlocks;  // leading blocks whose two windows are one
  // Blocks uniformFrom .. uniformEnd - 1, all windowed, have equal
  // selections and weights and windows rising by uniformStep bytes per block
  // (the longest such run; steady ratios such as 2 or 1/2 give one over most
  // of the row): kernels may keep them in registers and step their loads.
  int32_t uniformFrom;
  int32_t uniformEnd;
  int32_t uniformStep;
  // Per block the byte selections that spread the two windows into the tap
  // pairs of the weight layout: taps 0,1 then taps 2,3, lanes A | B.
  alignas(32) uint8_t shuffle[kPlanColumns / 8][64];
};

void SetResampleColumn(ResampleHPlan* plan, int i, int32_t offset, const int16_t* w);
// Sets n, pads to a multiple of 32 columns, fills window and shuffle for a
// row of rowLength bytes.
void FinishResampleHPlan(ResampleHPlan* plan, int n, int rowLength);

typedef void (*ResampleRowHFn)(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out);
// out[i] = C((r0[i] w0 + r1[i] w1 + r2[i] w2 + r3[i] w3) >> shift), i < n.
typedef void (*ResampleRowVFn)(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                               const uint8_t* r3, const int16_t* w, int shift, int n,
                               uint8_t* out);

void ResampleRowH_C(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out);
void ResampleRowV_C(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3,
                    const int16_t* w, int shift, int n, uint8_t* out);
void ResampleRowH_SSE2(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out);
void ResampleRowV_SSE2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                       const uint8_t* r3, const int16_t* w, int shift, int n, uint8_t* out);
void ResampleRowH_SSSE3(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out);
void ResampleRowH_AVX2(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out);
void ResampleRowV_AVX2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                       const uint8_t* r3, const int16_t* w, int shift, int n, uint8_t* out);
void ResampleRowH_AVX512(const uint8_t* row, const ResampleHPlan* plan, uint8_t* out);
void ResampleRowV_AVX512(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                         const uint8_t* r3, const int16_t* w, int shift, int n, uint8_t* out);

// Two destination rows from the same four rows with weights wa and wb.
typedef void (*ResampleRowV2Fn)(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                const uint8_t* r3, const int16_t* wa, const int16_t* wb,
                                int shift, int n, uint8_t* outA, uint8_t* outB);
void ResampleRowV2_SSE2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                        const uint8_t* r3, const int16_t* wa, const int16_t* wb, int shift,
                        int n, uint8_t* outA, uint8_t* outB);
void ResampleRowV2_AVX2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                        const uint8_t* r3, const int16_t* wa, const int16_t* wb, int shift,
                        int n, uint8_t* outA, uint8_t* outB);
void ResampleRowV2_AVX512(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                          const uint8_t* r3, const int16_t* wa, const int16_t* wb, int shift,
                          int n, uint8_t* outA, uint8_t* outB);

// Two rows through one plan.
typedef void (*ResampleRowH2Fn)(const uint8_t* rowA, const uint8_t* rowB,
                                const ResampleHPlan* plan, uint8_t* outA, uint8_t* outB);
void ResampleRowH2_AVX2(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan,
                        uint8_t* outA, uint8_t* outB);
void ResampleRowH2_AVX512(const uint8_t* rowA, const uint8_t* rowB, const ResampleHPlan* plan,
                          uint8_t* outA, uint8_t* outB);

// rowH2 and rowV2 may be null: each row then takes its own pass.
struct ResampleRowKernels {
  ResampleRowHFn rowH;
  ResampleRowVFn rowV;
  ResampleRowV2Fn rowV2;
  ResampleRowH2Fn rowH2;
};

// The vector plane function on the given row kernels.
bool ResamplePlaneWith(const ResampleRowKernels& kernels, const uint8_t* src, int srcWidth,
                       int srcHeight, uint8_t* dst, int dstWidth, int dstHeight,
                       uint8_t* scratch);
// Destination rows [y0, y1) of the same plane function: intermediate rows
// from `scratch` (a ring of 8 rows of dstWidth, or srcHeight rows when
// fewer).
bool ResamplePlaneBand(const ResampleRowKernels& kernels, const uint8_t* src, int srcWidth,
                       int srcHeight, uint8_t* dst, int dstWidth, int dstHeight, uint8_t* scratch,
                       int y0, int y1);
// Bands of destination rows of planes of one geometry through axes and a
// plan made once: a thread that runs several bands of a frame makes them
// once instead of for every band.  The driver lives in `memory`
// (ResampleBandDriverSize() bytes, 64-byte aligned, with its own ring) and
// needs no destruction; the arguments are those ResamplePlaneBand checks.
size_t ResampleBandDriverSize();
void* MakeResampleBandDriver(void* memory, const ResampleRowKernels& kernels, int srcWidth, int srcHeight,
                             int dstWidth, int dstHeight);
// Rows [y0, y1) (clamped to the plane) of dst from src through the driver:
// the bytes of ResamplePlaneBand.
void RunResampleBandDriver(void* driver, const uint8_t* src, uint8_t* dst, int y0, int y1);
// Two planes of one geometry (the chroma planes of a frame) through one set
// of axes and one plan: the bytes of ResamplePlaneWith on each.
bool ResamplePlanePair(const ResampleRowKernels& kernels, const uint8_t* srcA, const uint8_t* srcB,
                       int srcWidth, int srcHeight, uint8_t* dstA, uint8_t* dstB, int dstWidth,
                       int dstHeight, uint8_t* scratch);
// The row kernels through which a plane function's results can be made in
// bands (the plain function's bytes with the plain kernels); null for others.
const ResampleRowKernels* ResampleKernelsOf(ResamplePlaneFn fn);

// One instruction-set level: the plane function CYV12Resampler stores (the
// plain one, or the driver on the level's rows) and the row kernels.
struct ResampleKernels {
  SimdLevel level;
  ResamplePlaneFn plane;
  ResampleRowKernels rows;  // null at plain
};

extern const ResampleKernels kResamplePlain;
extern const ResampleKernels kResampleSse2;
extern const ResampleKernels kResampleSsse3;
extern const ResampleKernels kResampleAvx2;
extern const ResampleKernels kResampleAvx512;

// The table for a level (pure; falls back to the next lower level).
const ResampleKernels& ResampleKernelsFor(SimdLevel level);
// The level of CYV12Resampler(cpuFeatures): the SSE2 variant at the word's
// level, the MMX variant at most at 128 bits, otherwise plain.
SimdLevel ResampleLevelFor(uint32_t cpuFeatures);

}  // namespace zc

#endif
