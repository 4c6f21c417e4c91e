// Row kernels of the box mean, per instruction-set level, for the sketch
// effects and their tests.
#ifndef ZC_EFFECTS_SKETCH_EFFECTS_KERNELS_H
#define ZC_EFFECTS_SKETCH_EFFECTS_KERNELS_H

#include <cstdint>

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

const BoxKernels& PlainBoxKernels();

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
  BoxKernels box;
  InvertedLumaFn invertedLuma;  // null: pixel by pixel
  SketchRowFn row3;
  SketchRowFn row6;
};
const SketchKernels& PlainSketchKernels();
// The best level of this processor, chosen once.
const SketchKernels& FastSketchKernels();

// floor((2^32 - 1) / k^2).
inline uint32_t BoxMultiplier(int k) { return static_cast<uint32_t>(0xFFFFFFFFu / static_cast<uint32_t>(k * k)); }

// Box mean over a plane streamed row by row: for each row y, fn(y, d) gets
// W bytes d = the blurred row inside the interior, the source values
// outside it.  col holds W sums, rowBuf W bytes.
template <class RowFn>
void BoxMeanRows(const uint8_t* src, int W, int H, int k, const BoxKernels& kern, uint16_t* col,
                 uint8_t* rowBuf, RowFn fn) {
  const int r = (k - 1) / 2;
  const bool blur = W >= k && H >= k;
  const int64_t w = W;
  if (!blur) {
    for (int y = 0; y < H; ++y) fn(y, src + y * w);
    return;
  }
  const uint32_t M = BoxMultiplier(k);
  for (int y = 0; y < r; ++y) fn(y, src + y * w);
  for (int x = 0; x < W; ++x) col[x] = 0;
  for (int y = 0; y < k; ++y) kern.colUpdate(col, src + y * w, nullptr, W);
  for (int y = r; y <= H - 1 - r; ++y) {
    if (y > r) kern.colUpdate(col, src + (y + r) * w, src + (y - r - 1) * w, W);
    const uint8_t* s = src + y * w;
    for (int x = 0; x < r; ++x) {
      rowBuf[x] = s[x];
      rowBuf[W - 1 - x] = s[W - 1 - x];
    }
    kern.rowMeans(col, W, k, M, rowBuf);
    fn(y, static_cast<const uint8_t*>(rowBuf));
  }
  for (int y = H - r; y < H; ++y) fn(y, src + y * w);
}

// Whole effects over given box kernels; alpha255 selects the variants'
// fourth byte (255) over the plain one (kept).
struct MaskPlanesView {
  const uint8_t* m0;
  const uint8_t* m1;
  uint8_t* work;  // spare plane 2, 4 N bytes
};
void SketchFrame3(uint8_t* frame, int W, int H, const MaskPlanesView& v, const SketchKernels& kern, bool alpha255);
void SketchFrame6(uint8_t* frame, int W, int H, const MaskPlanesView& v, const SketchKernels& kern, bool alpha255);

}  // namespace zc

#endif
