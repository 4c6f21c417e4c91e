// The thread team: worker threads that join each operation of the caller,
// each take the task of their own number first and then claim the others
// from a shared counter, and spin briefly before sleeping.
//
// Hand-off.  One 64-bit word holds the operation's generation (high half)
// and the number of workers that joined it (low half, with a bit that closes
// joining).  A worker reads an operation's fields only after joining it, and
// the caller rewrites them only after every worker that joined has left, so a
// worker that wakes late for an old operation never sees a new one's fields.
// The caller runs tasks itself from the first moment: sleeping workers that
// wake late only miss work, they never delay it.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "ZetConv2Parallel.h"
#include "frame/bands.h"
#include "frame/memory.h"

namespace {

constexpr uint64_t kClosed = 1u << 31;
constexpr auto kSpin = std::chrono::microseconds(50);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

inline uint32_t Gen(uint64_t word) { return static_cast<uint32_t>(word >> 32); }

// Spins on pred for about kSpin; true when it came true meanwhile.
template <class Pred>
bool SpinFor(Pred pred) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (pred()) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= until) return pred();
  }
}

}  // namespace

struct CThreadTeam::Impl {
  ZC2Executor executor = nullptr;
  void* context = nullptr;
  int threads = 1;
  std::atomic<int> bands{0};
  std::mutex runMutex;  // one Run at a time
  std::mutex opMutex;   // one holder of the scratch at a time
  uint8_t* scratch = nullptr;
  size_t scratchSize = 0;

  std::vector<pthread_t> workers;
  std::atomic<uint64_t> word{0};
  // The current operation; written by the caller before it publishes a new
  // generation, read by workers that joined it.
  ZC2TaskFunc task = nullptr;
  void* taskArg = nullptr;
  int count = 0;
  // Tasks 0 .. reserved - 1 go first to the thread of the same number (the
  // caller is 0, workers 1 .. in the order they started), each marked in
  // `taken` by whoever runs it; the rest are claimed through next.  So an
  // operation split the same way each frame keeps each part of the frame on
  // one core: measured at 3840x2160, rewriting a 33 MB frame in place on 8
  // threads took 0.27 ms with the parts claimed in turn, 0.08 ms with each
  // thread on its own part.
  int reserved = 0;
  std::atomic<uint64_t> taken{0};
  std::atomic<int> next{0};
  std::atomic<int> started{1};  // the number the next worker takes
  std::atomic<int> left{0};
  std::atomic<bool> stop{false};

  std::mutex sleepMutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::atomic<int> sleepers{0};
  std::atomic<bool> callerSleeping{false};

  static void* WorkerMain(void* self) {
    static_cast<Impl*>(self)->Work();
    return nullptr;
  }

  bool Take(int i) {
    const uint64_t bit = uint64_t{1} << i;
    return !(taken.load(std::memory_order_relaxed) & bit) && !(taken.fetch_or(bit, std::memory_order_relaxed) & bit);
  }

  // Thread `me`'s own task, the unreserved ones, then reserved ones nobody
  // has taken (their thread is late).
  void Drain(int me) {
    if (me < reserved && Take(me)) task(taskArg, me);
    for (;;) {
      const int i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) break;
      task(taskArg, i);
    }
    const uint64_t all = reserved == 64 ? ~uint64_t{0} : (uint64_t{1} << reserved) - 1;
    for (uint64_t open; (open = all & ~taken.load(std::memory_order_relaxed)) != 0;) {
      const int i = __builtin_ctzll(open);
      if (Take(i)) task(taskArg, i);
    }
  }

  void Work() {
    const int me = started.fetch_add(1);
    uint32_t seen = 0;
    for (;;) {
      auto changed = [&] { return Gen(word.load()) != seen || stop.load(); };
      if (!SpinFor(changed)) {
        std::unique_lock<std::mutex> lock(sleepMutex);
        sleepers.fetch_add(1);
        while (!changed()) wake.wait(lock);
        sleepers.fetch_sub(1);
      }
      if (stop.load()) return;
      uint64_t w = word.load();
      seen = Gen(w);
      bool joined = false;
      while (Gen(w) == seen && !(w & kClosed)) {
        if (word.compare_exchange_weak(w, w + 1)) {
          joined = true;
          break;
        }
      }
      if (!joined) continue;
      Drain(me);
      left.fetch_add(1);
      if (callerSleeping.load()) {
        std::lock_guard<std::mutex> lock(sleepMutex);
        done.notify_one();
      }
    }
  }

  void RunOnTeam(int n, ZC2TaskFunc fn, void* arg) {
    task = fn;
    taskArg = arg;
    count = n;
    reserved = n < threads ? n : threads;
    if (reserved > 64) reserved = 64;
    taken.store(0, std::memory_order_relaxed);
    next.store(reserved, std::memory_order_relaxed);
    left.store(0, std::memory_order_relaxed);
    const uint32_t gen = Gen(word.load()) + 1;
    word.store(static_cast<uint64_t>(gen) << 32);
    const int asleep = sleepers.load();
    if (asleep > 0) {
      // Passing through the lock orders the new generation before the wait
      // of any worker that checked for it too early; the wake itself goes
      // out after the lock is released, so woken workers do not queue on
      // it and the caller starts its share sooner.
      { std::lock_guard<std::mutex> lock(sleepMutex); }
      if (n - 1 >= asleep) {
        wake.notify_all();
      } else {
        for (int i = 0; i < n - 1; ++i) wake.notify_one();
      }
    }
    Drain(0);
    const int joined = static_cast<int>(word.fetch_or(kClosed) & (kClosed - 1));
    auto finished = [&] { return left.load() == joined; };
    if (!SpinFor(finished)) {
      std::unique_lock<std::mutex> lock(sleepMutex);
      callerSleeping.store(true);
      while (!finished()) done.wait(lock);
      callerSleeping.store(false);
    }
  }
};

int CThreadTeam::Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? static_cast<int>(hw) : 1;
}

CThreadTeam::CThreadTeam(int threads) : m_pImpl(new (std::nothrow) Impl) {
  if (!m_pImpl) return;
  const int cores = Cores();
  int n = threads <= 0 ? cores : (threads < cores ? threads : cores);
  m_pImpl->workers.reserve(static_cast<size_t>(n > 1 ? n - 1 : 0));
  for (int i = 1; i < n; ++i) {
    pthread_t t;
    if (pthread_create(&t, nullptr, &Impl::WorkerMain, m_pImpl) != 0) break;
    m_pImpl->workers.push_back(t);
  }
  m_pImpl->threads = 1 + static_cast<int>(m_pImpl->workers.size());
}

CThreadTeam::CThreadTeam(ZC2Executor executor, void* context, int concurrency)
    : m_pImpl(new (std::nothrow) Impl) {
  if (!m_pImpl) return;
  m_pImpl->executor = executor;
  m_pImpl->context = context;
  m_pImpl->threads = executor && concurrency > 1 ? concurrency : 1;
}

CThreadTeam::~CThreadTeam() {
  if (!m_pImpl) return;
  {
    std::lock_guard<std::mutex> lock(m_pImpl->sleepMutex);
    m_pImpl->stop.store(true);
    m_pImpl->wake.notify_all();
  }
  for (pthread_t t : m_pImpl->workers) pthread_join(t, nullptr);
  zc::AlignedFree(m_pImpl->scratch);
  delete m_pImpl;
}

int CThreadTeam::Threads() const { return m_pImpl ? m_pImpl->threads : 1; }

void CThreadTeam::SetBands(int bands) {
  if (m_pImpl) m_pImpl->bands.store(bands > 0 ? bands : 0);
}

int CThreadTeam::Bands() const { return m_pImpl ? m_pImpl->bands.load() : 0; }

void CThreadTeam::Run(int count, ZC2TaskFunc task, void* taskArg) {
  if (count <= 0 || !task) return;
  if (!m_pImpl) {
    for (int i = 0; i < count; ++i) task(taskArg, i);
    return;
  }
  std::lock_guard<std::mutex> lock(m_pImpl->runMutex);
  if (m_pImpl->executor) {
    m_pImpl->executor(m_pImpl->context, count, task, taskArg);
  } else if (m_pImpl->workers.empty() || count == 1) {
    for (int i = 0; i < count; ++i) task(taskArg, i);
  } else {
    m_pImpl->RunOnTeam(count, task, taskArg);
  }
}

CThreadTeamScratch::CThreadTeamScratch(CThreadTeam& team, size_t bytes) : m_pImpl(team.m_pImpl), m_p(nullptr) {
  if (!m_pImpl) return;
  m_pImpl->opMutex.lock();
  if (m_pImpl->scratchSize < bytes) {
    zc::AlignedFree(m_pImpl->scratch);
    m_pImpl->scratch = static_cast<uint8_t*>(zc::AlignedAlloc(bytes, 64));
    m_pImpl->scratchSize = m_pImpl->scratch ? bytes : 0;
  }
  m_p = m_pImpl->scratch;
}

CThreadTeamScratch::~CThreadTeamScratch() {
  if (m_pImpl) m_pImpl->opMutex.unlock();
}
