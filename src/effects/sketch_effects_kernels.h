// Row kernels of the box mean, per instruction-set level, for the sketch
// effects and their tests.
#ifndef ZC_EFFECTS_SKETCH_EFFECTS_KERNELS_H
#define ZC_EFFECTS_SKETCH_EFFECTS_KERNELS_H

#include <cstdint>

#include "ZetConv2.h"
#include "frame/cpu.h"

namespace zc {

struct BoxKernels {
  // col[x] += add[x] - sub[x] for x < W (sub may be null: add only).
  void (*colUpdate)(uint16_t* col, const uint8_t* add, const uint8_t* sub, int W);
  // out[x] = ((sum of col[x - r .. x + r]) * M) >> 32 for r <= x <= W - 1 - r.
  void (*rowMeans)(const uint16_t* col, int W, int k, uint32_t M, uint8_t* out);
};

void BoxColUpdate_C(uint16_t* col, const uint8_t* add, const uint8_t* sub, int W);
void BoxRowMeans_C(const uint16_t* col, int W, int k, uint32_t M, uint8_t* out);
void BoxColUpdate_SSE2(uint16_t* col, const uint8_t* add, const uint8_t* sub, int W);
void BoxRowMeans_SSE2(const uint16_t* col, int W, int k, uint32_t M, uint8_t* out);
void BoxColUpdate_AVX2(uint16_t* col, const uint8_t* add, const uint8_t* sub, int W);
void BoxRowMeans_AVX2(const uint16_t* col, int W, int k, uint32_t M, uint8_t* out);

// Knots of the sketch curves with the last one repeated (17 entries).
extern const uint8_t kSketchKnots3Pre[17];
extern const uint8_t kSketchKnots3B[17];
extern const uint8_t kSketchKnots3G[17];
extern const uint8_t kSketchKnots3R[17];
extern const uint8_t kSketchKnots6[17];

// Per-pixel passes of the vector variants.  Each handles a prefix of whole
// steps and returns its length; the caller finishes the rest pixel by pixel
// with the same results.  Rows write the fourth byte as 255.
typedef int64_t (*InvertedLumaFn)(const uint8_t* frame, int64_t n, uint8_t* grey);
typedef int (*SketchRowFn)(uint8_t* px, const uint8_t* grey, const uint8_t* d, const uint8_t* m0, const uint8_t* m1,
                           int W);
int64_t InvertedLuma_AVX2(const uint8_t* frame, int64_t n, uint8_t* grey);
int Row3_AVX2(uint8_t* px, const uint8_t* grey, const uint8_t* d, const uint8_t* m0, const uint8_t* m1, int W);
int Row6_AVX2(uint8_t* px, const uint8_t* grey, const uint8_t* d, const uint8_t* m0, const uint8_t* m1, int W);

struct SketchKernels {
  SimdLevel level;
  BoxKernels box;
  InvertedLumaFn invertedLuma;  // null: pixel by pixel
  SketchRowFn row3;
  SketchRowFn row6;
};
extern const SketchKernels kSketchPlain;
extern const SketchKernels kSketchSse2;
extern const SketchKernels kSketchAvx2;
// The table for a level (pure; falls back to the next lower level).  The
// plain functions run the plain table; the variants the table of their level.
const SketchKernels& SketchKernelsFor(SimdLevel level);

// Whole effects over given box kernels; alpha255 selects the variants'
// fourth byte (255) over the plain one (kept).
struct MaskPlanesView {
  const uint8_t* m0;
  const uint8_t* m1;
  uint8_t* work;  // spare plane 2, 4 N bytes
};
// Bands of types 3 and 6 on a thread team.  First the inverted luma of
// rows [y0, y1) into the grey plane (v.work) for every band, then, once all
// are done, the box mean and the per-pixel pass of each band's rows with
// W column sums and a W-byte row of its own.
void SketchLumaRows(const SketchKernels& kern, const uint8_t* frame, int W, const MaskPlanesView& v, int y0, int y1);
typedef void (*SketchRowsFn)(uint8_t* frame, int W, int H, const MaskPlanesView& v, const SketchKernels& kern, int y0,
                             int y1, uint16_t* col, uint8_t* rowBuf);
struct SketchBands {
  const SketchKernels* kern;
  SketchRowsFn rows;
};
// Whether fn is a per-frame function of type 3 or 6, and then its bands.
bool SketchBandsOf(DFS::FrameFunc fn, SketchBands* bands);
MaskPlanesView SketchView(DFS::MaskPlanes* planes);
void SketchFrame3(uint8_t* frame, int W, int H, const MaskPlanesView& v, const SketchKernels& kern, bool alpha255);
void SketchFrame6(uint8_t* frame, int W, int H, const MaskPlanesView& v, const SketchKernels& kern, bool alpha255);

}  // namespace zc

#endif
