// Row bands on a CThreadTeam: how many, where they start, and running a body
// once per band.  Internal to the library.
#ifndef ZC_FRAME_BANDS_H
#define ZC_FRAME_BANDS_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ZetConv2Parallel.h"

namespace zc {

// Work below this many bytes touched (or the equivalent in compute) per band
// costs more to hand to another core than it saves.
constexpr int64_t kMinBandWork = 96 * 1024;

// Bands for `rows` rows taken in groups of `granule`, each row costing
// `workPerRow`: the team's forced count, or enough for every thread (twice
// over, for balance) as long as each band keeps kMinBandWork.  Always at
// least 1 and at most the number of row groups.
inline int BandCount(const CThreadTeam& team, int rows, int granule, int64_t workPerRow) {
  if (rows <= 0 || granule <= 0) return 1;
  const int groups = (rows + granule - 1) / granule;
  int bands = team.Bands();
  if (bands <= 0) {
    const int threads = team.Threads();
    if (threads <= 1) return 1;
    const int64_t total = workPerRow * rows;
    const int64_t byWork = total / kMinBandWork;
    bands = static_cast<int>(byWork < 2 * threads ? byWork : 2 * threads);
  }
  if (bands > groups) bands = groups;
  return bands < 1 ? 1 : bands;
}

// First row of band b of `bands` over `rows` rows: a multiple of granule
// (or rows itself for b = bands).
inline int BandBegin(int b, int bands, int rows, int granule) {
  const int groups = (rows + granule - 1) / granule;
  const int g = static_cast<int>(static_cast<int64_t>(groups) * b / bands);
  const int64_t row = static_cast<int64_t>(g) * granule;
  return row < rows ? static_cast<int>(row) : rows;
}

// Tasks ForEachBand runs for `bands` bands: one per thread at most.
inline int BandSlots(const CThreadTeam& team, int bands) {
  const int threads = team.Threads();
  return bands < threads ? (bands < 1 ? 1 : bands) : threads;
}

// A run of bands, next (low half) to end (high half), taken from the front
// by the task it belongs to and from the back by the others.
struct alignas(64) BandRange {
  std::atomic<uint64_t> v;
  static uint64_t Make(uint32_t begin, uint32_t end) { return static_cast<uint64_t>(end) << 32 | begin; }
  bool Front(int* b) {
    uint64_t r = v.load(std::memory_order_relaxed);
    while (static_cast<uint32_t>(r) < static_cast<uint32_t>(r >> 32))
      if (v.compare_exchange_weak(r, r + 1, std::memory_order_relaxed)) {
        *b = static_cast<int>(static_cast<uint32_t>(r));
        return true;
      }
    return false;
  }
  bool Back(int* b) {
    uint64_t r = v.load(std::memory_order_relaxed);
    for (;;) {
      const uint32_t lo = static_cast<uint32_t>(r), hi = static_cast<uint32_t>(r >> 32);
      if (lo >= hi) return false;
      if (v.compare_exchange_weak(r, Make(lo, hi - 1), std::memory_order_relaxed)) {
        *b = static_cast<int>(hi - 1);
        return true;
      }
    }
  }
};

// body(b, slot) for b = 0 .. bands - 1 of independent bands, slot in
// 0 .. BandSlots - 1 naming the task that runs it (for per-task scratch).
// Task s runs the s-th run of consecutive bands, then takes bands from the
// back of the others' runs; on a team each task goes to the same thread every
// time (thread_team.cpp), so the same rows stay on the same core from one
// operation to the next, and from one stage of a frame to the next.
template <class Body>
void ForEachBandSlot(CThreadTeam& team, int bands, Body&& body) {
  constexpr int kMaxSlots = 64;
  const int slots = BandSlots(team, bands);
  if (bands <= 1 || slots > kMaxSlots) {
    if (bands == 1) {
      body(0, 0);
    } else if (bands > 1) {
      // Beyond kMaxSlots: in turn; the slot is the task's, as above.
      struct Ctx {
        Body* body;
        int bands;
        std::atomic<int> next;
      } ctx{&body, bands, {0}};
      team.Run(slots, [](void* arg, int slot) {
        Ctx* c = static_cast<Ctx*>(arg);
        for (int b; (b = c->next.fetch_add(1, std::memory_order_relaxed)) < c->bands;) (*c->body)(b, slot);
      }, &ctx);
    }
    return;
  }
  struct Ctx {
    Body* body;
    int slots;
    BandRange runs[kMaxSlots];
  } ctx;
  ctx.body = &body;
  ctx.slots = slots;
  for (int s = 0; s < slots; ++s) {
    const uint32_t b0 = static_cast<uint32_t>(static_cast<int64_t>(bands) * s / slots);
    const uint32_t b1 = static_cast<uint32_t>(static_cast<int64_t>(bands) * (s + 1) / slots);
    ctx.runs[s].v.store(BandRange::Make(b0, b1), std::memory_order_relaxed);
  }
  team.Run(slots, [](void* arg, int slot) {
    Ctx* c = static_cast<Ctx*>(arg);
    int b;
    while (c->runs[slot].Front(&b)) (*c->body)(b, slot);
    for (int k = 1; k < c->slots; ++k) {
      BandRange& other = c->runs[(slot + k) % c->slots];
      while (other.Back(&b)) (*c->body)(b, slot);
    }
  }, &ctx);
}

template <class Body>
void ForEachBand(CThreadTeam& team, int bands, Body&& body) {
  ForEachBandSlot(team, bands, [&](int b, int) { body(b); });
}

}  // namespace zc

// The team's working block for one operation, kept by the team from one
// operation to the next so that large frames do not map fresh pages each
// time.  Holding it takes the team's operation lock: two application threads
// sharing a team wait for each other here.  get() is null when the block
// cannot grow (the operation then runs as the single call).
class CThreadTeamScratch {
 public:
  CThreadTeamScratch(CThreadTeam& team, size_t bytes);
  ~CThreadTeamScratch();
  CThreadTeamScratch(const CThreadTeamScratch&) = delete;
  CThreadTeamScratch& operator=(const CThreadTeamScratch&) = delete;
  uint8_t* get() const { return m_p; }

 private:
  CThreadTeam::Impl* m_pImpl;
  uint8_t* m_p;
};

namespace zc {

// body(r0, r1) for every non-empty band of rows.
template <class Body>
void ForEachRowBand(CThreadTeam& team, int rows, int granule, int bands, Body&& body) {
  ForEachBand(team, bands, [&](int b) {
    const int r0 = BandBegin(b, bands, rows, granule), r1 = BandBegin(b + 1, bands, rows, granule);
    if (r1 > r0) body(r0, r1);
  });
}

}  // namespace zc

#endif
