// Independent bands on a team: every band exactly once, each through a slot
// below BandSlots that no two bands use at the same time (the slot names
// per-task scratch), whether the tasks run on the team's threads, on an
// executor's threads in reverse order, or on more tasks than the runs of
// bands are kept for; and when one band is slow, so the others take bands
// from the back of its task's run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "frame/bands.h"

namespace {

void ReverseExecutor(void*, int count, ZC2TaskFunc task, void* arg) {
  std::vector<std::thread> threads;
  for (int i = count - 1; i >= 1; --i) threads.emplace_back(task, arg, i);
  task(arg, 0);
  for (std::thread& t : threads) t.join();
}

TEST(Bands, EachBandOnceThroughASlotOfItsOwn) {
  CThreadTeam threads(4), executor(&ReverseExecutor, nullptr, 3), wide(&ReverseExecutor, nullptr, 100), alone(1);
  for (CThreadTeam* team : {&threads, &executor, &wide, &alone}) {
    for (int bands : {1, 2, 3, 4, 5, 7, 64, 65, 150}) {
      for (int slow : {-1, 0, bands - 1}) {
        const int slots = zc::BandSlots(*team, bands);
        std::vector<std::atomic<int>> hits(static_cast<size_t>(bands)), busy(static_cast<size_t>(slots));
        std::atomic<bool> clash{false}, slotOutside{false};
        zc::ForEachBandSlot(*team, bands, [&](int b, int slot) {
          if (slot < 0 || slot >= slots) {
            slotOutside = true;
            return;
          }
          if (busy[static_cast<size_t>(slot)].exchange(1)) clash = true;
          if (b == slow) std::this_thread::sleep_for(std::chrono::milliseconds(3));
          hits[static_cast<size_t>(b)].fetch_add(1);
          busy[static_cast<size_t>(slot)].store(0);
        });
        EXPECT_FALSE(slotOutside) << bands;
        EXPECT_FALSE(clash) << bands;
        for (int b = 0; b < bands; ++b) ASSERT_EQ(1, hits[static_cast<size_t>(b)].load()) << bands << " band " << b;
      }
    }
  }
}

}  // namespace
