// Kernels of the noise filter, one table per instruction-set level, read by
// CVideoFilter, the tests and the benchmarks.  Declarations and plain data
// only: the AVX2 file includes it.
#ifndef ZC_DENOISE_DENOISE_KERNELS_H
#define ZC_DENOISE_DENOISE_KERNELS_H

#include <cstdint>

#include "frame/cpu.h"

class CThreadTeam;

namespace zc {

// Spatial smoother over one plane of w x h bytes, rows w apart, in place.
typedef void (*SpacePlaneFn)(uint8_t* plane, int w, int h);

// One run of `count` interior pixels starting at p, left to right.
void SpaceRun_C(uint8_t* p, int stride, int count);
void SpacePlane_C(uint8_t* plane, int w, int h);
void SpacePlane_SSE2(uint8_t* plane, int w, int h);
void SpacePlane_AVX2(uint8_t* plane, int w, int h);
void SpacePlane_AVX512(uint8_t* plane, int w, int h);
// Both chroma planes of w x h at once, in place.
typedef void (*SpaceChromaFn)(uint8_t* u, uint8_t* v, int w, int h);
void SpaceChroma_AVX512(uint8_t* u, uint8_t* v, int w, int h);
// Interior rows yStart .. h - 2 of a plane at least 3 x 3 whose rows above
// yStart are final.
void SpaceRows_SSE2(uint8_t* plane, int w, int h, int yStart);
// The same below the 32-row waves of the AVX-512 plane filter.
void SpaceRest_AVX512(uint8_t* plane, int w, int h, int yStart);

// Bands for a thread team (space_wave.h): the wavefront over rows
// y0 .. y0 + 7 (SSE2), y0 .. y0 + 15 (AVX2) or y0 .. y0 + 31 (AVX-512),
// and one row of the plain kernel, each following the band above (of the
// same kind) through sync.
struct WaveSync;
void SpaceWave8_SSE2(uint8_t* plane, int w, int y0, const WaveSync& sync);
void SpaceWave16_AVX2(uint8_t* plane, int w, int y0, const WaveSync& sync);
void SpaceWave32_AVX512(uint8_t* plane, int w, int y0, const WaveSync& sync);
// The rows y0 .. h - 2 below a plane's last 32-row band (fewer than 32), as
// one wave with idle lanes that follows that band like the others.
void SpaceRestWave_AVX512(uint8_t* plane, int w, int h, int y0, const WaveSync& sync);
void SpaceRowWave_C(uint8_t* plane, int w, int y, const WaveSync& sync);

// The three planes of a frame filtered with fn's kernels as a wavefront on
// the team; false (nothing done) when it would not run on several threads.
bool SpaceFilterOnTeam(CThreadTeam& team, SpacePlaneFn fn, uint8_t* frame, int width, int height);

// The block kernels, with the signatures of CVideoFilter's kernel pointers.
typedef int (*BlockSadFn)(uint8_t* a, uint8_t* b, int strideA, int strideB);
typedef int (*TFOneBlock2Fn)(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef);
typedef int (*TFOneChrBlock2Fn)(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV,
                                int strideCur, int strideRef);
typedef int (*TFOneBlock3Fn)(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur,
                             int strideRef);
typedef int (*TFOneChrBlock3Fn)(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV,
                                uint8_t* nextU, uint8_t* nextV, int strideCur, int strideRef);
// The block search: window bounds exclusive; writes the vector, returns its cost.
typedef int (*BlockSearchFn)(const uint8_t* cur, const uint8_t* ref, int strideCur, int strideRef,
                             int minX, int maxX, int minY, int maxY, int16_t* outX, int16_t* outY);

// The 8 x 8 SADs at the zero vector of `blocks` neighbouring blocks (rows
// stride apart in both pictures) into sads.
typedef void (*ZeroSadsFn)(const uint8_t* cur, const uint8_t* ref, int stride, int blocks, int* sads);
void ZeroSads_AVX512(const uint8_t* cur, const uint8_t* ref, int stride, int blocks, int* sads);

int CalcBlockSad_C(uint8_t* a, uint8_t* b, int strideA, int strideB);
int CalcBlockSad_SSE2(uint8_t* a, uint8_t* b, int strideA, int strideB);
int BlockSearch_C(const uint8_t* cur, const uint8_t* ref, int strideCur, int strideRef, int minX,
                  int maxX, int minY, int maxY, int16_t* outX, int16_t* outY);
int BlockSearch_SSE2(const uint8_t* cur, const uint8_t* ref, int strideCur, int strideRef, int minX,
                     int maxX, int minY, int maxY, int16_t* outX, int16_t* outY);
int TFOneBlock2_C(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef);
int TFOneChrBlock2_C(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV, int strideCur,
                     int strideRef);
int TFOneBlock3_C(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur, int strideRef);
int TFOneChrBlock3_C(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV, uint8_t* nextU,
                     uint8_t* nextV, int strideCur, int strideRef);
int TFOneBlock2_SSE2(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef);
int TFOneChrBlock2_SSE2(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV, int strideCur,
                        int strideRef);
int TFOneBlock3_SSE2(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur, int strideRef);
int TFOneChrBlock3_SSE2(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV,
                        uint8_t* nextU, uint8_t* nextV, int strideCur, int strideRef);
int TFOneBlock2_AVX2(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef);
int TFOneChrBlock2_AVX2(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV, int strideCur,
                        int strideRef);
int TFOneBlock3_AVX2(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur, int strideRef);
int TFOneChrBlock3_AVX2(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV,
                        uint8_t* nextU, uint8_t* nextV, int strideCur, int strideRef);

// The temporal rules over `rows` rows of `width` bytes (a multiple of 4),
// rows `stride` apart in every picture: a run of neighbouring blocks whose
// vectors are the same, in one call.  Two-picture blend (luma and chroma),
// three-picture luma and chroma rules.
typedef void (*TFRun2Fn)(uint8_t* cur, const uint8_t* ref, int stride, int width, int rows);
typedef void (*TFRun3Fn)(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int stride, int width, int rows);
void TFRun2_AVX2(uint8_t* cur, const uint8_t* ref, int stride, int width, int rows);
void TFLumaRun3_AVX2(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int stride, int width, int rows);
void TFChromaRun3_AVX2(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int stride, int width, int rows);
void TFRun2_AVX512(uint8_t* cur, const uint8_t* ref, int stride, int width, int rows);
void TFLumaRun3_AVX512(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int stride, int width, int rows);
void TFChromaRun3_AVX512(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int stride, int width, int rows);

// Every stage of the filter at one level: the spatial plane filter, the SAD
// and the block search of the motion estimation, the temporal block kernels.
struct DenoiseKernels {
  SimdLevel level;
  SpacePlaneFn spacePlane;
  BlockSadFn calcSad;
  BlockSearchFn search;
  TFOneBlock2Fn tfOneBlock2;
  TFOneChrBlock2Fn tfOneChrBlock2;
  TFOneBlock3Fn tfOneBlock3;
  TFOneChrBlock3Fn tfOneChrBlock3;
  // Runs of blocks sharing their vectors (null: block by block).
  TFRun2Fn run2;
  TFRun3Fn lumaRun3;
  TFRun3Fn chromaRun3;
  // The spatial smoother over both chroma planes in one pass (null: plane
  // by plane).
  SpaceChromaFn spaceChroma;
  // The zero-vector SADs of a block row ahead of the searches (null: none).
  ZeroSadsFn zeroSads;
};

extern const DenoiseKernels kDenoisePlain;
extern const DenoiseKernels kDenoiseSse2;
extern const DenoiseKernels kDenoiseAvx2;
extern const DenoiseKernels kDenoiseAvx512;

// The table for a level (pure; falls back to the next lower level).
const DenoiseKernels& DenoiseKernelsFor(SimdLevel level);
// The level of CVideoFilter(accel, ...): plain for 0, else the accel word's level.
SimdLevel DenoiseLevelFor(int accel);

}  // namespace zc

#endif
