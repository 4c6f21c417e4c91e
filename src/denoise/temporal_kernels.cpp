// Plain block kernels of the temporal filter; they define the results.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "denoise/denoise_kernels.h"

namespace zc {
namespace {

// Smooths 8 x 8 luma and 4 x 4 chroma blocks in place, one pixel at a time, by mixing in the pixel
// at the same position of one or two reference blocks. A reference pixel too far from the current
// one is left out, so with none close enough the pixel keeps its value. The entry points walk the
// rows and apply a per-pixel rule; they keep no state and return 0.
inline void Blend2(uint8_t* cur, const uint8_t* ref, int strideCur, int strideRef, int size) {
  for (int i = 0; i < size; ++i) {
    uint8_t* c = cur + static_cast<ptrdiff_t>(i) * strideCur;
    const uint8_t* r = ref + static_cast<ptrdiff_t>(i) * strideRef;
    for (int j = 0; j < size; ++j) {
      const int v = c[j];
      c[j] = static_cast<uint8_t>(std::abs(v - r[j]) <= 14 ? (v + r[j] + 1) >> 1 : v);
    }
  }
}

// Previous (a) and next (n) count when they differ from c by at most 13.
inline int Luma3(int c, int a, int n) {
  const bool ca = std::abs(c - a) < 14, cn = std::abs(c - n) < 14;
  // With both close, the previous pixel weighs half and the other two a quarter each.
  const int both = (c + 2 * a + n + 2) >> 2;
  // c = 100, a = 110, n = 120: only a is within 13, so (500 + 330 + 4) >> 3 = 104.
  const int prevOnly = (5 * c + 3 * a + 4) >> 3;
  const int nextOnly = (3 * c + n + 2) >> 2;
  return ca ? (cn ? both : prevOnly) : (cn ? nextOnly : c);
}

// Same gates as Luma3, but a lone close neighbour gets equal weight with c: 100 and 110 give 211
// >> 1 = 105.
inline int Chroma3(int c, int a, int n) {
  const bool ca = std::abs(c - a) < 14, cn = std::abs(c - n) < 14;
  const int both = (c + 2 * a + n + 2) >> 2;
  const int prevOnly = (c + a + 1) >> 1;
  const int nextOnly = (c + n + 1) >> 1;
  return ca ? (cn ? both : prevOnly) : (cn ? nextOnly : c);
}

inline void Chroma3Block(uint8_t* cur, const uint8_t* prev, const uint8_t* next, int strideCur,
                         int strideRef) {
  for (int i = 0; i < 4; ++i) {
    uint8_t* c = cur + static_cast<ptrdiff_t>(i) * strideCur;
    const uint8_t* a = prev + static_cast<ptrdiff_t>(i) * strideRef;
    const uint8_t* n = next + static_cast<ptrdiff_t>(i) * strideRef;
    // Writing in place is sound because each result depends on c[j] only before it is overwritten.
    for (int j = 0; j < 4; ++j) c[j] = static_cast<uint8_t>(Chroma3(c[j], a[j], n[j]));
  }
}

}  // namespace

int TFOneBlock2_C(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef) {
  Blend2(cur, ref, strideCur, strideRef, 8);
  return 0;
}

int TFOneChrBlock2_C(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV,
                                 int strideCur, int strideRef) {
  Blend2(curU, refU, strideCur, strideRef, 4);
  Blend2(curV, refV, strideCur, strideRef, 4);
  return 0;
}

int TFOneBlock3_C(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur,
                              int strideRef) {
  for (int i = 0; i < 8; ++i) {
    uint8_t* c = cur + static_cast<ptrdiff_t>(i) * strideCur;
    const uint8_t* a = prev + static_cast<ptrdiff_t>(i) * strideRef;
    const uint8_t* n = next + static_cast<ptrdiff_t>(i) * strideRef;
    for (int j = 0; j < 8; ++j) c[j] = static_cast<uint8_t>(Luma3(c[j], a[j], n[j]));
  }
  return 0;
}

int TFOneChrBlock3_C(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV,
                                 uint8_t* nextU, uint8_t* nextV, int strideCur, int strideRef) {
  Chroma3Block(curU, prevU, nextU, strideCur, strideRef);
  Chroma3Block(curV, prevV, nextV, strideCur, strideRef);
  return 0;
}

}  // namespace zc
