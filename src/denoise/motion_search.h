// The cross-shaped block search, shared by the generic path (SAD through the
// kernel pointer) and the SSE2 path (SAD inlined, current block kept in
// registers).
#ifndef ZC_DENOISE_MOTION_SEARCH_H
#define ZC_DENOISE_MOTION_SEARCH_H

#include <cstdint>

namespace zc {

// Window bounds are exclusive.  sad(dx, dy) is the raw SAD at a displacement.
// Writes the chosen vector and returns its cost.
template <class Sad>
inline int CrossSearch(const Sad& sad, int minX, int maxX, int minY, int maxY, int16_t* outX,
                       int16_t* outY) {
  enum Direction { kNone, kRight, kLeft, kDown, kUp };
  // The zero vector is favoured by 64; below 960 raw there is no search.
  int best = sad(0, 0) - 64;
  if (best < 896) {
    *outX = 0;
    *outY = 0;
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
  *outX = static_cast<int16_t>(bx);
  *outY = static_cast<int16_t>(by);
  return best;
}

int BlockSearch_SSE2(const uint8_t* cur, const uint8_t* ref, int strideCur, int strideRef, int minX,
                     int maxX, int minY, int maxY, int16_t* outX, int16_t* outY);

}  // namespace zc

#endif
