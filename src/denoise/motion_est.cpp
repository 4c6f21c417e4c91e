// Block motion estimation: a cross-shaped descent around the zero vector.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ZetConv2.h"

int CVideoFilter::CalcBlockSad(uint8_t* a, uint8_t* b, int strideA, int strideB) {
  int sum = 0;
  for (int i = 0; i < 8; ++i) {
    const uint8_t* ra = a + static_cast<ptrdiff_t>(i) * strideA;
    const uint8_t* rb = b + static_cast<ptrdiff_t>(i) * strideB;
    for (int j = 0; j < 8; ++j) sum += std::abs(ra[j] - rb[j]);
  }
  return sum;
}

namespace {
enum Direction { kNone, kRight, kLeft, kDown, kUp };
}  // namespace

int CVideoFilter::BlockMotionEst(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef, S_MV* mv,
                                 int atLeft, int atTop, int atRight, int atBottom) {
  // Exclusive window bounds: an edge block never points out of the picture.
  const int minX = atLeft ? 0 : -8;
  const int maxX = atRight ? 0 : 8;
  const int minY = atTop ? 0 : -8;
  const int maxY = atBottom ? 0 : 8;
  auto sad = [&](int dx, int dy) {
    return m_pfnCalcSad(cur, ref + static_cast<ptrdiff_t>(dy) * strideRef + dx, strideCur, strideRef);
  };

  // The zero vector is favoured by 64; below 960 raw there is no search.
  int best = sad(0, 0) - 64;
  if (best < 896) {
    mv->x = 0;
    mv->y = 0;
    return best;
  }

  int cx = 0, cy = 0, bx = 0, by = 0;
  Direction last = kNone;
  int step = 2;
  int moves = 0;
  auto consider = [&](int x, int y, Direction d) {
    const int s = sad(x, y);
    if (s < best) {
      best = s;
      bx = x;
      by = y;
      last = d;
    }
  };
  for (;;) {
    // Each candidate changes one coordinate; only that one is bounds-checked.
    if (last != kLeft && minX < cx + step && cx + step < maxX) consider(cx + step, cy, kRight);
    if (last != kRight && minX < cx - step && cx - step < maxX) consider(cx - step, cy, kLeft);
    if (last != kUp && minY < cy + step && cy + step < maxY) consider(cx, cy + step, kDown);
    if (last != kDown && minY < cy - step && cy - step < maxY) consider(cx, cy - step, kUp);
    if (step == 1) break;
    ++moves;
    if ((bx == cx && by == cy) || moves >= 3) {
      step = 1;
      last = kNone;
    }
    cx = bx;
    cy = by;
  }
  mv->x = static_cast<int16_t>(bx);
  mv->y = static_cast<int16_t>(by);
  return best;
}

void CVideoFilter::FrameMotionEst(PictureInfo* cur, PictureInfo* ref, S_MV* field) {
  FrameMotionEst2(cur, ref, field, nullptr);
}

// A null guide searches every block.
void CVideoFilter::FrameMotionEst2(PictureInfo* cur, PictureInfo* ref, S_MV* field, S_MV* guide) {
  const int w = m_nWidth;
  const int cols = w / 8;
  const int rows = m_nHeight / 8;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int e = r * cols + c;
      const bool still = guide && guide[e].x == 0 && guide[e].y == 0;
      if (still || m_nComplexity != 0) {
        field[e].x = 0;
        field[e].y = 0;
        continue;
      }
      const ptrdiff_t off = static_cast<ptrdiff_t>(8 * r) * w + 8 * c;
      BlockMotionEst(cur->pY + off, ref->pY + off, w, w, &field[e], c == 0, r == 0, c == cols - 1,
                     r == rows - 1);
    }
  }
}
