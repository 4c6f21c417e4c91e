// Progress hand-over between bands of the spatial smoother on a thread
// team.  A band publishes the last step (wavefront bands) or column (rows of
// the plain kernel) it has finished, reads of the rows around it included;
// the band below waits until the band above is far enough ahead that every
// neighbour it reads is final and every row it rewrites has been read.
#ifndef ZC_DENOISE_SPACE_WAVE_H
#define ZC_DENOISE_SPACE_WAVE_H

#include <atomic>
#include <climits>
#include <thread>

namespace zc {

struct WaveSync {
  static constexpr int kDone = INT_MAX;
  const std::atomic<int>* above;  // null: nothing to wait for
  std::atomic<int>* mine;

  void Wait(int progress) const {
    if (!above) return;
    for (int spins = 0; above->load(std::memory_order_acquire) < progress; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      // The band above may have lost its core: let it run.
      if ((spins & 1023) == 1023) std::this_thread::yield();
    }
  }
  void Publish(int progress) const { mine->store(progress, std::memory_order_release); }
};

}  // namespace zc

#endif
