// Block motion estimation: a cross-shaped descent around the zero vector.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ZetConv2.h"
#include "denoise/denoise_kernels.h"
#include "denoise/motion_search.h"

namespace zc {
namespace {

inline int Sad8x8(const uint8_t* a, const uint8_t* b, int strideA, int strideB) {
  int sum = 0;
  for (int i = 0; i < 8; ++i) {
    const uint8_t* ra = a + static_cast<ptrdiff_t>(i) * strideA;
    const uint8_t* rb = b + static_cast<ptrdiff_t>(i) * strideB;
    for (int j = 0; j < 8; ++j) sum += std::abs(ra[j] - rb[j]);
  }
  return sum;
}

}  // namespace

int CalcBlockSad_C(uint8_t* a, uint8_t* b, int strideA, int strideB) {
  return Sad8x8(a, b, strideA, strideB);
}

int BlockSearch_C(const uint8_t* cur, const uint8_t* ref, int strideCur, int strideRef, int minX,
                  int maxX, int minY, int maxY, int16_t* outX, int16_t* outY) {
  auto sad = [&](int dx, int dy) {
    return Sad8x8(cur, ref + static_cast<ptrdiff_t>(dy) * strideRef + dx, strideCur, strideRef);
  };
  return CrossSearch<false>(sad, minX, maxX, minY, maxY, outX, outY);
}

}  // namespace zc

int CVideoFilter::BlockMotionEst(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef, S_MV* mv,
                                 int atLeft, int atTop, int atRight, int atBottom) {
  // Exclusive window bounds: an edge block never points out of the picture.
  const int minX = atLeft ? 0 : -8;
  const int maxX = atRight ? 0 : 8;
  const int minY = atTop ? 0 : -8;
  const int maxY = atBottom ? 0 : 8;
  // The level's search has its own SAD inlined; a SAD kernel set from
  // outside the table runs the same search through the pointer.
  const zc::DenoiseKernels& k = zc::DenoiseKernelsFor(zc::DenoiseLevelFor(m_bAccel));
  if (m_pfnCalcSad == k.calcSad)
    return k.search(cur, ref, strideCur, strideRef, minX, maxX, minY, maxY, &mv->x, &mv->y);
  const PfnCalcSad calcSad = m_pfnCalcSad;
  auto sad = [&](int dx, int dy) {
    return calcSad(cur, ref + static_cast<ptrdiff_t>(dy) * strideRef + dx, strideCur, strideRef);
  };
  return zc::CrossSearch<false>(sad, minX, maxX, minY, maxY, &mv->x, &mv->y);
}

void CVideoFilter::FrameMotionEst(PictureInfo* cur, PictureInfo* ref, S_MV* field) {
  _MotionEstRows(cur, ref, field, nullptr, 0, m_nHeight / 8);
}

void CVideoFilter::FrameMotionEst2(PictureInfo* cur, PictureInfo* ref, S_MV* field, S_MV* guide) {
  _MotionEstRows(cur, ref, field, guide, 0, m_nHeight / 8);
}

void CVideoFilter::_MotionEstRows(PictureInfo* cur, PictureInfo* ref, S_MV* field, S_MV* guide,
                                  int rowBegin, int rowEnd) {
  const int w = m_nWidth;
  const int cols = w / 8;
  const int rows = m_nHeight / 8;
  // BlockMotionEst per block, with the level's table looked up once.
  const zc::DenoiseKernels& k = zc::DenoiseKernelsFor(zc::DenoiseLevelFor(m_bAccel));
  const zc::BlockSearchFn search = m_pfnCalcSad == k.calcSad ? k.search : nullptr;
  // With the level's search, the zero-vector SADs of up to 64 blocks at a
  // time first: a block whose search would stop there (the test the search
  // starts with) gets the zero vector without one.  The blocks to search
  // are gathered as bits first, so the still and the moving ones are not
  // told apart by a branch each (their pattern is the picture's, and
  // mispredicted); the guide is read before the chunk's field is written.
  const zc::ZeroSadsFn zeroSads = search && m_nComplexity == 0 ? k.zeroSads : nullptr;
  constexpr int kChunk = 64;
  int zero[kChunk];
  auto searchBlock = [&](int r, int c) {
    const ptrdiff_t off = static_cast<ptrdiff_t>(8 * r) * w + 8 * c;
    S_MV& mv = field[r * cols + c];
    if (!search) {
      BlockMotionEst(cur->pY + off, ref->pY + off, w, w, &mv, c == 0, r == 0, c == cols - 1, r == rows - 1);
      return;
    }
    // The window of BlockMotionEst: an edge block never points out of the picture.
    search(cur->pY + off, ref->pY + off, w, w, c == 0 ? 0 : -8, c == cols - 1 ? 0 : 8, r == 0 ? 0 : -8,
           r == rows - 1 ? 0 : 8, &mv.x, &mv.y);
  };
  for (int r = rowBegin; r < rowEnd; ++r) {
    if (zeroSads) {
      for (int c0 = 0; c0 < cols; c0 += kChunk) {
        const int n = cols - c0 < kChunk ? cols - c0 : kChunk;
        const int e0 = r * cols + c0;
        const ptrdiff_t off = static_cast<ptrdiff_t>(8 * r) * w + 8 * c0;
        zeroSads(cur->pY + off, ref->pY + off, w, n, zero);
        uint64_t todo = 0;
        for (int i = 0; i < n; ++i) {
          const bool still = guide && guide[e0 + i].x == 0 && guide[e0 + i].y == 0;
          todo |= static_cast<uint64_t>(!still & !zc::StopsAtZero(zero[i])) << i;
        }
        for (int i = 0; i < n; ++i) field[e0 + i] = S_MV{0, 0};
        for (; todo; todo &= todo - 1) searchBlock(r, c0 + __builtin_ctzll(todo));
      }
      continue;
    }
    for (int c = 0; c < cols; ++c) {
      const int e = r * cols + c;
      const bool still = guide && guide[e].x == 0 && guide[e].y == 0;
      if (still || m_nComplexity != 0) {
        field[e].x = 0;
        field[e].y = 0;
        continue;
      }
      searchBlock(r, c);
    }
  }
}
