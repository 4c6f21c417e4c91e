// The cross-shaped block search, shared by every level: each level passes
// its SAD of the current block against a displaced reference block.
#ifndef ZC_DENOISE_MOTION_SEARCH_H
#define ZC_DENOISE_MOTION_SEARCH_H

#include <cstdint>

namespace zc {

// Window bounds are exclusive.  sad(dx, dy) is the raw SAD at a displacement.
// Writes the chosen vector and returns its cost.
//
// Each pass's candidates are costed together up front (independent SADs
// overlap); the choice then follows the order right, left, down, up with the
// exclusion of the direction opposite the last move.  A candidate excluded
// by the previous pass's direction is not costed: if a move earlier in this
// pass lifts the exclusion, that candidate is the previous centre, whose raw
// SAD is above the current best, so it could not be taken anyway.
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
  for (;;) {
    // Each candidate changes one coordinate; only that one is bounds-checked.
    const bool okR = last != kLeft && minX < cx + step && cx + step < maxX;
    const bool okL = last != kRight && minX < cx - step && cx - step < maxX;
    const bool okD = last != kUp && minY < cy + step && cy + step < maxY;
    const bool okU = last != kDown && minY < cy - step && cy - step < maxY;
    const int sR = okR ? sad(cx + step, cy) : 0;
    const int sL = okL ? sad(cx - step, cy) : 0;
    const int sD = okD ? sad(cx, cy + step) : 0;
    const int sU = okU ? sad(cx, cy - step) : 0;
    auto take = [&](bool ok, Direction opposite, int s, int x, int y, Direction d) {
      if (ok && last != opposite && s < best) {
        best = s;
        bx = x;
        by = y;
        last = d;
      }
    };
    take(okR, kLeft, sR, cx + step, cy, kRight);
    take(okL, kRight, sL, cx - step, cy, kLeft);
    take(okD, kUp, sD, cx, cy + step, kDown);
    take(okU, kDown, sU, cx, cy - step, kUp);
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

}  // namespace zc

#endif
