// The cross-shaped block search, shared by every level: each level passes
// its SAD of the current block against a displaced reference block.
#ifndef ZC_DENOISE_MOTION_SEARCH_H
#define ZC_DENOISE_MOTION_SEARCH_H

#include <cstdint>

namespace zc {

// The zero vector is favoured by 64; below 960 raw there is no search.
constexpr int kZeroBias = 64;
constexpr int kSearchFrom = 896;  // biased cost
inline bool StopsAtZero(int zeroSad) { return zeroSad - kZeroBias < kSearchFrom; }

// Window bounds are exclusive.  sad(dx, dy) is the raw SAD at a displacement.
// Writes the chosen vector and returns its cost.
//
// Each pass tries right, left, down, up at the current step, skipping the
// direction opposite the last move.  kAhead costs a pass's candidates
// together up front (independent SADs overlap, for SAD kernels cheap enough
// to inline); otherwise each is costed when it is tried, so no SAD is spent
// on a candidate the pass excludes.  Both choose the same vectors: a
// candidate excluded by the previous pass's direction is not costed ahead;
// if a move earlier in this pass lifts the exclusion, that candidate is the
// previous centre, whose raw SAD is above the current best, so it could not
// be taken anyway.
template <bool kAhead, class Sad>
inline int CrossSearch(const Sad& sad, int minX, int maxX, int minY, int maxY, int16_t* outX,
                       int16_t* outY) {
  enum Direction { kNone, kRight, kLeft, kDown, kUp };
  int best = sad(0, 0) - kZeroBias;
  if (best < kSearchFrom) {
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
    const bool inR = minX < cx + step && cx + step < maxX;
    const bool inL = minX < cx - step && cx - step < maxX;
    const bool inD = minY < cy + step && cy + step < maxY;
    const bool inU = minY < cy - step && cy - step < maxY;
    const Direction start = last;
    int ahead[4] = {0, 0, 0, 0};
    if (kAhead) {
      if (inR && start != kLeft) ahead[0] = sad(cx + step, cy);
      if (inL && start != kRight) ahead[1] = sad(cx - step, cy);
      if (inD && start != kUp) ahead[2] = sad(cx, cy + step);
      if (inU && start != kDown) ahead[3] = sad(cx, cy - step);
    }
    auto take = [&](int i, bool in, Direction opposite, int x, int y, Direction d) {
      if (!in || last == opposite || (kAhead && start == opposite)) return;
      const int s = kAhead ? ahead[i] : sad(x, y);
      if (s < best) {
        best = s;
        bx = x;
        by = y;
        last = d;
      }
    };
    take(0, inR, kLeft, cx + step, cy, kRight);
    take(1, inL, kRight, cx - step, cy, kLeft);
    take(2, inD, kUp, cx, cy + step, kDown);
    take(3, inU, kDown, cx, cy - step, kUp);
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
