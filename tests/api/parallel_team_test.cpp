// The thread team itself: every task exactly once, never more threads than
// cores, destruction while idle or asleep, teams made and destroyed in a
// loop, one team used from two application threads.  Also run under
// ThreadSanitizer by the sanitizer script.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ZetConv2Parallel.h"
#include "parallel_support.h"

namespace {

struct Counts {
  std::vector<std::atomic<int>> hits;
  explicit Counts(int n) : hits(static_cast<size_t>(n)) {}
  static void Task(void* arg, int i) { static_cast<Counts*>(arg)->hits[static_cast<size_t>(i)].fetch_add(1); }
  bool EachOnce() const {
    for (const auto& h : hits)
      if (h.load() != 1) return false;
    return true;
  }
};

TEST(ThreadTeam, RunsEveryTaskOnceOnThreadsAndExecutors) {
  CThreadTeam threads(4), executor(&zctest::ThreadPerTaskExecutor, nullptr, 3), alone(1),
      noExecutor(nullptr, nullptr, 8);
  for (CThreadTeam* team : {&threads, &executor, &alone, &noExecutor}) {
    for (int n : {1, 2, 3, 4, 5, 17, 100}) {
      Counts c(n);
      team->Run(n, &Counts::Task, &c);
      EXPECT_TRUE(c.EachOnce()) << n;
    }
    team->Run(0, &Counts::Task, nullptr);
    team->Run(-1, &Counts::Task, nullptr);
  }
  EXPECT_EQ(1, alone.Threads());
  EXPECT_EQ(1, noExecutor.Threads());
  EXPECT_EQ(3, executor.Threads());
}

TEST(ThreadTeam, NeverMoreThreadsThanCores) {
  const int cores = CThreadTeam::Cores();
  ASSERT_GE(cores, 1);
  EXPECT_EQ(cores, CThreadTeam(0).Threads());
  EXPECT_EQ(cores, CThreadTeam(cores + 1000).Threads());
  EXPECT_EQ(cores < 2 ? cores : 2, CThreadTeam(2).Threads());
}

TEST(ThreadTeam, DestroyedIdleAsleepAndInALoop) {
  for (int i = 0; i < 20; ++i) {
    CThreadTeam team(3);
    if (i % 2) {
      Counts c(8);
      team.Run(8, &Counts::Task, &c);
      EXPECT_TRUE(c.EachOnce());
    }
  }
  CThreadTeam team(3);
  Counts c(6);
  team.Run(6, &Counts::Task, &c);
  // Past the spin: the workers sleep, then take the next operation.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Counts d(6);
  team.Run(6, &Counts::Task, &d);
  EXPECT_TRUE(d.EachOnce());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(ThreadTeam, UsedFromTwoApplicationThreads) {
  CThreadTeam team(4);
  std::vector<uint8_t> src = zctest::Random(256 * 64 * 4, 5);
  std::vector<uint8_t> want(256 * 64 * 3 / 2);
  MMXRGB32ToYV12(src.data(), 1024, want.data(), want.data() + 256 * 64, want.data() + 256 * 80, 256, 128, 256, 64, 0);
  auto convert = [&] {
    for (int i = 0; i < 50; ++i) {
      std::vector<uint8_t> got(want.size());
      team.SetBands(1 + i % 7);
      team.ToYV12(&MMXRGB32ToYV12, src.data(), 1024, got.data(), got.data() + 256 * 64, got.data() + 256 * 80, 256,
                  128, 256, 64, 0);
      if (got != want) return false;
    }
    return true;
  };
  // One after the other, then at the same time (taken in turn).
  bool a = false, b = false;
  std::thread(
      [&] { a = convert(); }).join();
  std::thread([&] { b = convert(); }).join();
  EXPECT_TRUE(a && b);
  std::thread t1([&] { a = convert(); }), t2([&] { b = convert(); });
  t1.join();
  t2.join();
  EXPECT_TRUE(a && b);
}

}  // namespace
