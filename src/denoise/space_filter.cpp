// The spatial smoother: a 3 x 3 weighted mean wherever the neighbourhood is
// nearly flat, rewritten in place in raster order.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"
#include "denoise/denoise_kernels.h"
#include "denoise/space_wave.h"
#include "frame/bands.h"

namespace zc {

void WaveSync::Spin(int progress) const {
  for (int spins = 0; (seen = above->load(std::memory_order_acquire)) < progress; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    // The band above may have lost its core: let it run.
    if ((spins & 1023) == 1023) std::this_thread::yield();
  }
}

// Smooths planes in place, averaging a pixel with its eight neighbours only if their absolute
// differences from it total under 80. Left and upper neighbours are read already filtered, so
// raster order shapes the result. DoSpaceFilter runs the selected plane kernel over three
// consecutive planes.
void SpaceRun_C(uint8_t* p, int stride, int count) {
  for (int i = 0; i < count; ++i, ++p) {
    const uint8_t* a = p - stride;
    const uint8_t* b = p + stride;
    const int n[8] = {a[-1], a[0], a[1], p[-1], p[1], b[-1], b[0], b[1]};
    const int v = p[0];
    int activity = 0, sum = 0;
    for (int k = 0; k < 8; ++k) {
      activity += std::abs(v - n[k]);
      sum += n[k];
    }
    // Weights total 12 and the 6 rounds: v = 100 with eight neighbours of 103 gives activity 24
    // and 1230 / 12 = 102.
    if (activity < 80) p[0] = static_cast<uint8_t>((4 * v + sum + 6) / 12);
  }
}

void SpacePlane_C(uint8_t* plane, int w, int h) {
  if (w < 3 || h < 3) return;
  for (int y = 1; y <= h - 2; ++y) {
    uint8_t* row = plane + static_cast<ptrdiff_t>(y) * w;
    // For w = 12 the runs cover columns 1 .. 6 and 7 .. 10.
    for (int x = 1; x <= w - 2; x += 6) SpaceRun_C(row + x, w, (w - 1 - x) < 6 ? (w - 1 - x) : 6);
  }
}

// One row in chunks of whole runs, each after the row above has finished
// the chunk's columns and the one past them.
void SpaceRowWave_C(uint8_t* plane, int w, int y, const WaveSync& sync) {
  constexpr int kChunk = 192;
  uint8_t* row = plane + static_cast<ptrdiff_t>(y) * w;
  for (int x0 = 1; x0 <= w - 2; x0 += kChunk) {
    const int x1 = w - 1 - x0 < kChunk ? w - 1 : x0 + kChunk;
    sync.Wait(x1 + 1);
    for (int x = x0; x < x1; x += 6) SpaceRun_C(row + x, w, x1 - x < 6 ? x1 - x : 6);
    sync.Publish(x1);
  }
}

namespace {

// A piece of the wavefront: rows from y0 of one plane, after the piece
// before it in the same plane (after: its index in the run's list, or -1
// for the plane's first).
struct SpacePiece {
  enum Kind { kRowC, kWave8, kWave16, kWave32, kRest, kRest32 };
  uint8_t* plane;
  int w, h, y0;
  Kind kind;
  int after;
};

struct alignas(64) PieceProgress {
  std::atomic<int> v;
};

// The pieces of a plane for the chosen kernel; writes them to out (when
// given) and returns their number.
int SpacePieces(SpacePlaneFn fn, uint8_t* plane, int w, int h, SpacePiece* out) {
  if (w < 3 || h < 3) return 0;
  int n = 0;
  auto add = [&](int y0, SpacePiece::Kind kind) {
    if (out) out[n] = SpacePiece{plane, w, h, y0, kind, n - 1};
    ++n;
  };
  if (fn == &SpacePlane_C) {
    for (int y = 1; y <= h - 2; ++y) add(y, SpacePiece::kRowC);
    return n;
  }
  // Every wave of a plane has the same geometry (a band waits for the one
  // above by its own lag).  The rows left over by whole waves go as one
  // piece that no other piece runs beside in its plane: had it followed the
  // last wave after the whole plane, it would have run alone for 30 us at
  // the end of a 0.5 ms frame (3840x2160, 8 threads).  With 32-row waves it
  // is a wave with idle lanes that follows the last like the others; the
  // narrower kernels filter those rows first, as a plane of their own
  // (kRest, with h its height), while the other planes start.
  const bool wide = fn == ZC_AVX512_KERNEL(&SpacePlane_AVX512);
  const int rows = wide ? 32 : fn == ZC_VECTOR_KERNEL(&SpacePlane_AVX2) ? 16 : 8;
  const SpacePiece::Kind wave = wide ? SpacePiece::kWave32 : rows == 16 ? SpacePiece::kWave16 : SpacePiece::kWave8;
  const int left = (h - 2) % rows;
  int y = 1;
  if (!wide && left > 0) {
    if (out) out[n] = SpacePiece{plane, w, left + 2, 1, SpacePiece::kRest, -1};
    ++n;
    y += left;
  }
  for (; y + rows <= h - 1; y += rows) add(y, wave);
  if (y <= h - 2) add(y, SpacePiece::kRest32);
  return n;
}

// The planes' pieces (n[k] of plane k, one after another in from) merged
// into one list in the order of their place in their plane, so that the
// planes' chains advance side by side: the threads spread over the three
// chains (about four on luma and two on each chroma plane of eight) instead
// of all following each other down one plane, and each chain leaves room
// for the slack below.  A piece still comes after the one it follows, so
// pieces taken in list order never wait on one not yet taken.
void MergePlanes(const SpacePiece* from, const int n[3], SpacePiece* to) {
  int start[3], taken[3] = {0, 0, 0}, last[3] = {-1, -1, -1};
  start[0] = 0;
  start[1] = n[0];
  start[2] = n[0] + n[1];
  for (int i = 0; i < n[0] + n[1] + n[2]; ++i) {
    // Next: the plane whose next piece lies highest, as a share of its
    // plane ((taken + 1/2) / n, compared without division).
    int k = -1;
    for (int j = 0; j < 3; ++j) {
      if (taken[j] == n[j]) continue;
      if (k < 0 || static_cast<int64_t>(2 * taken[j] + 1) * n[k] < static_cast<int64_t>(2 * taken[k] + 1) * n[j]) k = j;
    }
    to[i] = from[start[k] + taken[k]++];
    to[i].after = last[k];
    last[k] = i;
  }
}

// A wave piece waits until the piece above is this many steps further
// ahead than its bytes need: the two then never work on the same cache
// lines of the rows between them at once (the upper one's last row, read
// by the lower; the lower one's first row, read by the upper before the
// lower rewrites it), so each line of those rows crosses between the two
// cores once instead of at every step.  Measured at 3840x2160 on 8 threads
// against 0, 96 and 128.  The 16- and 32-row waves keep more: they fetch
// those lines 128 columns ahead (space_filter_avx2.cpp, _avx512.cpp),
// which pays only where the piece above has finished with them by then.
// Measured for the 32-row waves against 64, 128 and 320: 192 gave 0.53 ms
// a frame against 0.57 at 64.
constexpr int kWaveSlack = 64, kFetchingWaveSlack = 192;

}  // namespace

// The three planes' pieces run as one wavefront: a piece follows the one
// above it in its plane a few steps behind (space_wave.h), so the filter
// keeps its raster order and its bytes, and the planes overlap.
bool SpaceFilterOnTeam(CThreadTeam& team, SpacePlaneFn fn, uint8_t* frame, int width, int height) {
  if (!frame || width <= 0 || height <= 0) return false;
  const int64_t luma = static_cast<int64_t>(width) * height;
  uint8_t* const planes[3] = {frame, frame + luma, frame + luma + luma / 4};
  const int pw[3] = {width, width / 2, width / 2}, ph[3] = {height, height / 2, height / 2};
  const bool known = fn == &zc::SpacePlane_C || fn == ZC_VECTOR_KERNEL(&zc::SpacePlane_SSE2) ||
                     fn == ZC_VECTOR_KERNEL(&zc::SpacePlane_AVX2) || fn == ZC_AVX512_KERNEL(&zc::SpacePlane_AVX512);
  int count = 0;
  for (int k = 0; k < 3; ++k) count += zc::SpacePieces(fn, planes[k], pw[k], ph[k], nullptr);
  int tasks = known ? zc::BandCount(team, height, 1, 24 * static_cast<int64_t>(width)) : 1;
  if (tasks > team.Threads()) tasks = team.Threads();
  // A wavefront stalls behind any of its threads that loses its core, and
  // small pieces hand over often: measured at 1280x720 on a loaded machine,
  // 4 threads stayed ahead of one while 8 and 15 fell behind it.  So about
  // one thread per 230400 luma pixels (4 at 720p, 9 at 1080p).
  const int64_t bySize = luma / 230400;
  if (team.Bands() == 0 && tasks > bySize) tasks = static_cast<int>(bySize < 1 ? 1 : bySize);
  if (tasks > count) tasks = count;
  CThreadTeamScratch pieces(team, count * (2 * sizeof(zc::SpacePiece) + sizeof(zc::PieceProgress)) + 64);
  if (tasks <= 1 || !pieces.get()) return false;
  zc::PieceProgress* const progress = reinterpret_cast<zc::PieceProgress*>(pieces.get());
  zc::SpacePiece* const list = reinterpret_cast<zc::SpacePiece*>(progress + count);
  zc::SpacePiece* const byPlane = list + count;
  int perPlane[3], n = 0;
  for (int k = 0; k < 3; ++k) n += perPlane[k] = zc::SpacePieces(fn, planes[k], pw[k], ph[k], byPlane + n);
  zc::MergePlanes(byPlane, perPlane, list);
  for (int i = 0; i < count; ++i) new (&progress[i].v) std::atomic<int>(0);

  struct Ctx {
    zc::SpacePiece* list;
    zc::PieceProgress* progress;
    int count;
    std::atomic<int> next;
  } ctx{list, progress, count, {0}};
  team.Run(tasks, [](void* arg, int) {
    Ctx* c = static_cast<Ctx*>(arg);
    for (;;) {
      const int i = c->next.fetch_add(1, std::memory_order_relaxed);
      if (i >= c->count) return;
      const zc::SpacePiece& p = c->list[i];
      const bool fetching = p.kind == zc::SpacePiece::kWave16 || p.kind == zc::SpacePiece::kWave32 ||
                            p.kind == zc::SpacePiece::kRest32;
      const int slack = fetching ? zc::kFetchingWaveSlack : p.kind == zc::SpacePiece::kWave8 ? zc::kWaveSlack : 0;
      const zc::WaveSync sync{p.after < 0 ? nullptr : &c->progress[p.after].v, &c->progress[i].v, INT_MIN, slack};
      switch (p.kind) {
        case zc::SpacePiece::kRowC: zc::SpaceRowWave_C(p.plane, p.w, p.y0, sync); break;
#ifdef ZC_HAVE_SIMD  // vector pieces exist only where the vector kernels do
        case zc::SpacePiece::kWave8: zc::SpaceWave8_SSE2(p.plane, p.w, p.y0, sync); break;
        case zc::SpacePiece::kWave16: zc::SpaceWave16_AVX2(p.plane, p.w, p.y0, sync); break;
        case zc::SpacePiece::kRest: zc::SpaceRows_SSE2(p.plane, p.w, p.h, p.y0); break;  // first of its plane
#endif
#ifdef ZC_HAVE_AVX512
        case zc::SpacePiece::kWave32: zc::SpaceWave32_AVX512(p.plane, p.w, p.y0, sync); break;
        case zc::SpacePiece::kRest32: zc::SpaceRestWave_AVX512(p.plane, p.w, p.h, p.y0, sync); break;
#endif
        default: break;  // kinds of kernels not built here
      }
      sync.Publish(zc::WaveSync::kDone);
    }
  }, &ctx);
  return true;
}

}  // namespace zc

int CThreadTeam::DoSpaceFilter(CVideoFilter& filter, uint8_t* frame, int width, int height) {
  if (zc::SpaceFilterOnTeam(*this, zc::DenoiseKernelsFor(zc::DenoiseLevelFor(filter.m_bAccel)).spacePlane, frame,
                            width, height)) return 1;
  return filter.DoSpaceFilter(frame, width, height);
}

void CVideoFilter::SpaceFilter(uint8_t* p, int stride, int count) {
  zc::SpaceRun_C(p, stride, count < 6 ? count : 6);
}

int CVideoFilter::DoSpaceFilter(uint8_t* frame, int width, int height) {
  if (!frame) return 0;
  if (width <= 0 || height <= 0) return 1;
  const zc::DenoiseKernels& k = zc::DenoiseKernelsFor(zc::DenoiseLevelFor(m_bAccel));
  const int64_t luma = static_cast<int64_t>(width) * height;
  k.spacePlane(frame, width, height);
  if (k.spaceChroma) {
    k.spaceChroma(frame + luma, frame + luma + luma / 4, width / 2, height / 2);
    return 1;
  }
  k.spacePlane(frame + luma, width / 2, height / 2);
  k.spacePlane(frame + luma + luma / 4, width / 2, height / 2);
  return 1;
}
