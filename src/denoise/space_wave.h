// Progress hand-over between bands of the spatial smoother on a thread
// team.  A band publishes the last step (wavefront bands) or column (rows of
// the plain kernel) it has finished, reads of the rows around it included;
// the band below waits until the band above is far enough ahead that every
// neighbour it reads is final and every row it rewrites has been read.
#ifndef ZC_DENOISE_SPACE_WAVE_H
#define ZC_DENOISE_SPACE_WAVE_H

#include <atomic>
#include <climits>
#include <cstdint>

namespace zc {

// The counters sit on cache lines of their own, and a band reads its
// neighbour's only when the value it saw last is not enough.  The wavefront
// bands publish every fourth step (32 columns): measured against every step
// and every eighth, the fewest cache-line moves that still keep the band
// below close behind.
struct WaveSync {
  static constexpr int kDone = INT_MAX;
  const std::atomic<int>* above;  // null: nothing to wait for
  std::atomic<int>* mine;
  mutable int seen = INT_MIN;
  // Steps (or columns) the band above must be ahead beyond what the band
  // needs for its bytes.
  int slack = 0;

  // Inlined into the kernel files, which may be built for other processors;
  // the spinning is out of line, in plain code (space_filter.cpp).
  __attribute__((always_inline)) inline void Wait(int progress) const {
    progress = progress > kDone - slack ? kDone : progress + slack;
    if (!above || seen >= progress) return;
    Spin(progress);
  }
  __attribute__((always_inline)) inline void Publish(int progress) const {
    mine->store(progress, std::memory_order_release);
  }
  // Until the band above has published `progress`.
  void Spin(int progress) const;
};

}  // namespace zc

#endif
