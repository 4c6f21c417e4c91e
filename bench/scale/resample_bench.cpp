// CYV12Resampler::Resize on whole 4:2:0 frames, per processor variant, next
// to the peer's bicubic yuv420p scaler and a memcpy of the destination bytes.
// Single thread.  The "x_peer" counter is our time per frame over the peer's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "scale/yv12_resampler_kernels.h"
#include "support/levels.h"

#if defined(ZC_HAVE_SWSCALE)
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

// Registers, during static initialisation, benchmarks for each size pair: whole-frame resizes per
// processor variant, the bare plane function of each level's table, and a memcpy. Register builds
// the names and binds the arguments; each benchmark body allocates its own buffers, runs its timed
// loop and then sets its rates. BM_Resize also reads a steady clock around its loop, because it
// needs its own seconds per frame to divide by the figure from PeerSecondsPerFrame. The swscale
// parts, including that ratio, exist only when ZC_HAVE_SWSCALE is defined.
struct SizePair {
  int sw, sh, dw, dh;
};
// One halving, one enlargement with unequal ratios (2 across, 1.5 down) and one doubling. Keep
// every dimension even: the plane offsets and the width / 2 chroma strides below rely on it.
const SizePair kPairs[] = {{1280, 720, 640, 360}, {640, 480, 1280, 720}, {176, 144, 352, 288}};

// Luma plus two quarter-size chroma planes: 1280 x 720 gives 1382400. The cast comes first so that
// the whole product is computed in size_t.
size_t FrameBytes(int w, int h) { return static_cast<size_t>(w) * h * 3 / 2; }

struct Frames {
  std::vector<uint8_t> src, dst;
  explicit Frames(const SizePair& p) : src(FrameBytes(p.sw, p.sh)), dst(FrameBytes(p.dw, p.dh)) {
    // The fixed seed gives every variant and every run the same noise, so their timings can be
    // compared.
    std::mt19937 rng(1234);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
  }
};

#if defined(ZC_HAVE_SWSCALE)
// Owns one swscale context for its whole life. Do not copy an instance: both destructors would
// free the same context.
class PeerScaler {
 public:
  explicit PeerScaler(const SizePair& p) : m_p(p) {
    m_ctx = sws_getContext(p.sw, p.sh, AV_PIX_FMT_YUV420P, p.dw, p.dh, AV_PIX_FMT_YUV420P,
                           SWS_BICUBIC, nullptr, nullptr, nullptr);
  }
  // sws_freeContext accepts null, so a failed sws_getContext needs no check here.
  ~PeerScaler() { sws_freeContext(m_ctx); }
  bool ok() const { return m_ctx != nullptr; }
  void Run(const uint8_t* src, uint8_t* dst) {
    // The planes lie back to back. For 1280 x 720, U starts at 921600 and V at 921600 * 5 / 4 =
    // 1152000.
    const uint8_t* in[3] = {src, src + m_p.sw * m_p.sh, src + m_p.sw * m_p.sh * 5 / 4};
    const int inStride[3] = {m_p.sw, m_p.sw / 2, m_p.sw / 2};
    uint8_t* out[3] = {dst, dst + m_p.dw * m_p.dh, dst + m_p.dw * m_p.dh * 5 / 4};
    const int outStride[3] = {m_p.dw, m_p.dw / 2, m_p.dw / 2};
    // The frame goes in as a single slice, from row 0 with all m_p.sh rows.
    sws_scale(m_ctx, in, inStride, 0, m_p.sh, out, outStride);
  }

 private:
  SizePair m_p;
  SwsContext* m_ctx = nullptr;
};

// Seconds per frame of the peer, measured once per size pair.
double PeerSecondsPerFrame(const SizePair& p) {
  Frames f(p);
  PeerScaler peer(p);
  if (!peer.ok()) return 0;
  // Untimed runs touch the buffers and fill the caches before the clock starts.
  for (int i = 0; i < 5; ++i) peer.Run(f.src.data(), f.dst.data());
  // Chosen by source size alone: 1280 x 720 = 921600 gets 200 repetitions, 640 x 480 = 307200 gets
  // 2000.
  const int reps = p.sw * p.sh > 500000 ? 200 : 2000;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) peer.Run(f.src.data(), f.dst.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}
#endif

void SetRates(benchmark::State& state, const SizePair& p) {
  // Items are destination luma pixels, whereas bytes count the source read plus the destination
  // written: 1382400 + 345600 per iteration for 1280 x 720 to 640 x 360.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.dw) * p.dh);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(FrameBytes(p.sw, p.sh) + FrameBytes(p.dw, p.dh)));
}

void BM_Resize(benchmark::State& state, SizePair p, uint32_t cpuFeatures) {
  Frames f(p);
  CYV12Resampler rs(cpuFeatures);
  // This untimed call checks that the sizes are accepted, so the loop can ignore the result, and
  // keeps any first-call work out of the timing.
  if (!rs.Resize(f.src.data(), p.sw, p.sh, f.dst.data(), p.dw, p.dh)) {
    state.SkipWithError("Resize failed");
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    rs.Resize(f.src.data(), p.sw, p.sh, f.dst.data(), p.dw, p.dh);
    // Together these two calls make the compiler treat the output as used and memory as changed,
    // so it cannot drop or merge the resizes.
    benchmark::DoNotOptimize(f.dst.data());
    benchmark::ClobberMemory();
  }
  // The iteration count is final only after the loop has ended, so the division has to stay below
  // it.
  const double ours =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
      static_cast<double>(state.iterations());
  SetRates(state, p);
#if defined(ZC_HAVE_SWSCALE)
  const double peer = PeerSecondsPerFrame(p);
  // Below 1 means we are faster. A peer time of 0 means no context could be made, and the counter
  // is then left out.
  if (peer > 0) state.counters["x_peer"] = ours / peer;
#else
  (void)ours;
#endif
}

#if defined(ZC_HAVE_SWSCALE)
void BM_PeerBicubic(benchmark::State& state, SizePair p) {
  Frames f(p);
  PeerScaler peer(p);
  if (!peer.ok()) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  for (auto _ : state) {
    peer.Run(f.src.data(), f.dst.data());
    benchmark::DoNotOptimize(f.dst.data());
    benchmark::ClobberMemory();
  }
  SetRates(state, p);
}
#endif

void BM_Memcpy(benchmark::State& state, SizePair p) {
  Frames f(p);
  // Only the destination size matters here; the bytes are counted once per copy, not as read plus
  // written.
  std::vector<uint8_t> copy(f.dst.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), f.dst.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(copy.size()));
}

// The plane function of one level's table on the luma plane.
void BM_Plane(benchmark::State& state, SizePair p, const zc::ResampleKernels* k) {
  // The scratch buffer holds one destination-width row for each source row: 720 * 640 bytes for
  // 1280 x 720 to 640 x 360.
  std::vector<uint8_t> src(static_cast<size_t>(p.sw) * p.sh), dst(static_cast<size_t>(p.dw) * p.dh),
      scratch(static_cast<size_t>(p.sh) * p.dw);
  // i * 7 alone repeats every 256 bytes; the i >> 9 term shifts the pattern by one every 512
  // bytes.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  for (auto _ : state) {
    k->plane(src.data(), p.sw, p.sh, dst.data(), p.dw, p.dh, scratch.data());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dst.size()));
}

int Register() {
  const struct {
    const char* name;
    uint32_t word;
  } variants[] = {{"SSE2", 15}, {"SSE2@128", 15 | E_CpuLevel_128}, {"MMX", 1}, {"plain", 0}};
  // The pair is bound by value, but the kernel tables are bound as pointers, so the tables must
  // live until the benchmarks have run.
  for (const SizePair& p : kPairs) {
    const std::string size = std::to_string(p.sw) + "x" + std::to_string(p.sh) + "->" +
                             std::to_string(p.dw) + "x" + std::to_string(p.dh);
    for (const auto& v : variants) {
      benchmark::RegisterBenchmark(("YV12Resampler/" + std::string(v.name) + "/" + size).c_str(),
                                   BM_Resize, p, v.word)
          ->Unit(benchmark::kMicrosecond);
    }
    for (const zc::ResampleKernels* k : zctest::LevelTables(zc::ResampleKernelsFor))
      benchmark::RegisterBenchmark(("ResamplePlane/" + std::string(zc::SimdLevelName(k->level)) + "/" + size).c_str(),
                                   BM_Plane, p, k)
          ->Unit(benchmark::kMicrosecond);
#if defined(ZC_HAVE_SWSCALE)
    benchmark::RegisterBenchmark(("PeerBicubic/" + size).c_str(), BM_PeerBicubic, p)
        ->Unit(benchmark::kMicrosecond);
#endif
    benchmark::RegisterBenchmark(("MemcpyDst/" + size).c_str(), BM_Memcpy, p)
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}
// Initialising this constant runs Register before main, which is when the benchmark library must
// already know the list.
const int kRegistered = Register();

}  // namespace
