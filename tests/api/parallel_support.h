// Teams for the parallel tests: a team of threads, and an executor that runs
// the tasks on threads of its own in reverse order (so nothing may rely on
// the order or on the team's threads).
#ifndef ZC_TESTS_API_PARALLEL_SUPPORT_H
#define ZC_TESTS_API_PARALLEL_SUPPORT_H

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "ZetConv2Parallel.h"

namespace zctest {

inline std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng() >> 24);
  return v;
}

enum class TeamKind { kThreads, kExecutor };

// Runs task 0 on the calling thread and the others on fresh threads, started
// from the last index down.
inline void ThreadPerTaskExecutor(void*, int count, ZC2TaskFunc task, void* arg) {
  std::vector<std::thread> threads;
  for (int i = count - 1; i >= 1; --i) threads.emplace_back(task, arg, i);
  task(arg, 0);
  for (std::thread& t : threads) t.join();
}

inline std::unique_ptr<CThreadTeam> MakeTeam(TeamKind kind) {
  if (kind == TeamKind::kThreads) return std::make_unique<CThreadTeam>(4);
  return std::make_unique<CThreadTeam>(&ThreadPerTaskExecutor, nullptr, 3);
}

}  // namespace zctest

#endif
