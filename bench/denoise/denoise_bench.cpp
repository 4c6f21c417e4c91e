// Noise filter speed: the spatial and temporal filters per frame on a moving
// noisy sequence, the block kernels per block, and libavfilter's hqdn3d on
// the same frames as the anchor (one thread).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <ctime>
#include <random>
#include <vector>

#include "ZetConv2.h"
#include "denoise/denoise_kernels.h"
#include "support/levels.h"
#include "frame/cpu.h"

#if defined(ZC_HAVE_AVFILTER)
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}
#endif

namespace {

// Measures noise filtering at three depths: whole frames through CVideoFilter, single planes, and
// 8 x 8 blocks through the kernel tables. The inputs are two cached synthetic sequences of planar
// 4:2:0 frames, and the frame benchmarks step through them as a ring of kFrames, copying each
// frame afresh before filtering. Where libavfilter is available, Hqdn3d pushes the same frames
// through a filter graph, alone and in a loop shared with our filters. Macros register the frame
// benchmarks, and a static initializer adds those that depend on the kernel levels.
constexpr int kFrames = 8;

// A textured scene moving by (2, 1) pixels per frame with +-6 noise.
std::vector<std::vector<uint8_t>> MakeSequence(int w, int h) {
  std::vector<std::vector<uint8_t>> seq;
  std::mt19937 rng(1234);
  // The mask and offset keep the texture within 64..191, so with noise luma stays within 58..197
  // and never reaches the clamp below. For example, x = 16, y = 0 gives 256 / 16 + 64 = 80.
  auto tex = [](int x, int y) { return ((x * x / 16 + 3 * y * y / 16 + x * y / 16) & 127) + 64; };
  auto noisy = [&](int v) {
    // The remainder is 0..12; the cast makes the subtraction signed, so a draw of 0 gives -6.
    v += static_cast<int>(rng() % 13u) - 6;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  for (int k = 0; k < kFrames; ++k) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
    // Sampling the texture at a growing offset moves the scene left by 2 and up by 1: the detail
    // at (10, 5) in frame 0 sits at (8, 4) in frame 1. The noise is drawn anew for each pixel.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f[static_cast<size_t>(y) * w + x] = noisy(tex(x + 2 * k, y + k));
    const size_t luma = static_cast<size_t>(w) * h;
    // Both chroma planes are a pattern of 128..134 plus noise; unlike luma, it does not move
    // between frames.
    for (size_t i = luma; i < f.size(); ++i) f[i] = noisy(128 + static_cast<int>(i % 7));
    seq.push_back(std::move(f));
  }
  return seq;
}

// Both sequences are built on the first call, which callers make before their timed loops. A size
// other than 1280x720 gets the 640x480 frames, so callers must ask for one of these two sizes.
const std::vector<std::vector<uint8_t>>& Sequence(int w, int h) {
  static const auto s720 = MakeSequence(1280, 720);
  static const auto s480 = MakeSequence(640, 480);
  return w == 1280 && h == 720 ? s720 : s480;
}

void SetCounters(benchmark::State& state, int w, int h) {
  const double frameBytes = static_cast<double>(w) * h * 3 / 2;
  state.SetItemsProcessed(state.iterations());
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}

// The copy of a fresh input frame that every per-frame row below includes.
void BM_FrameCopy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& seq = Sequence(w, h);
  std::vector<uint8_t> frame(seq[0].size());
  int k = 0;
  for (auto _ : state) {
    std::memcpy(frame.data(), seq[k].data(), frame.size());
    benchmark::DoNotOptimize(frame.data());
    k = (k + 1) % kFrames;
  }
  SetCounters(state, w, h);
}

// range(2): 1 spatial, 2 temporal, 3 both; range(3): accel.
void BM_VideoFilter(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int what = static_cast<int>(state.range(2));
  const auto& seq = Sequence(w, h);
  // One filter object serves the whole loop, so any state it keeps carries over from frame to
  // frame, also across the wrap from frame 7 to 0, where the scene jumps back by (14, 7).
  CVideoFilter filter(static_cast<int>(state.range(3)), 0);
  std::vector<uint8_t> frame(seq[0].size());
  int k = 0;
  for (auto _ : state) {
    // The filters are given no separate output buffer, so without this copy later rounds would
    // start from frames already filtered.
    std::memcpy(frame.data(), seq[k].data(), frame.size());
    // The value is a bit mask: 3 sets both bits and runs the spatial filter before the temporal
    // one.
    if (what & 1) filter.DoSpaceFilter(frame.data(), w, h);
    if (what & 2) filter.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12);
    benchmark::DoNotOptimize(frame.data());
    k = (k + 1) % kFrames;
  }
  SetCounters(state, w, h);
}

// The plane filters alone over the luma plane (cost does not depend on data).
void BM_SpacePlane(benchmark::State& state, zc::SpacePlaneFn fn) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> plane(Sequence(w, h)[0].begin(), Sequence(w, h)[0].begin() + static_cast<size_t>(w) * h);
  for (auto _ : state) {
    fn(plane.data(), w, h);
    benchmark::DoNotOptimize(plane.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}

// Block kernels of a level over every 8 x 8 block of two luma planes, per block.
template <int kKind>
void BM_Kernel(benchmark::State& state, const zc::DenoiseKernels* k) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& seq = Sequence(w, h);
  // Private copies, because the kernels take writable pointers and the cached sequence is shared
  // with other benchmarks. Frames 0, 1 and 2 serve as previous, current and next.
  std::vector<uint8_t> cur = seq[1], prev = seq[0], next = seq[2];
  // Whole blocks only; a remainder at the right or bottom edge would be left out. 1280x720 gives
  // 160 x 90 = 14400 blocks per iteration.
  const int cols = w / 8, rows = h / 8;
  int sink = 0;
  for (auto _ : state) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const size_t off = static_cast<size_t>(8 * r) * w + 8 * c;
        uint8_t* pc = cur.data() + off;
        uint8_t* pp = prev.data() + off;
        uint8_t* pn = next.data() + off;
        // kKind is a template argument, so the choice is settled at compile time and adds no
        // branch to the measured loop.
        if (kKind == 0) {
          sink += k->calcSad(pc, pp, w, w);
        } else if (kKind == 1) {
          k->tfOneBlock2(pc, pp, w, w);
        } else if (kKind == 2) {
          k->tfOneBlock3(pc, pp, pn, w, w);
        } else {
          // Two 4 x 4 chroma-sized blocks inside the luma block.
          k->tfOneChrBlock3(pc, pp, pc + 4, pp + 4, pn, pn + 4, w, w);
        }
      }
    benchmark::DoNotOptimize(cur.data());
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * cols * rows);
  // The rate is blocks per second and the invert flag turns it into seconds per block: 14400
  // blocks in 144 us give 1e-8, that is 10 ns.
  state.counters["ns/block"] = benchmark::Counter(static_cast<double>(state.iterations()) * cols * rows,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                  benchmark::Counter::kIs1000);
}

#if defined(ZC_HAVE_AVFILTER)
// hqdn3d with its default strengths in a one-thread filter graph.
class Hqdn3d {
 public:
  Hqdn3d(int w, int h) : m_w(w), m_h(h) {
    m_graph = avfilter_graph_alloc();
    // m_ok is still false and the other pointers are null here, which the free functions in the
    // destructor accept.
    if (!m_graph) return;
    // Has to be set before filters are added to the graph. It also keeps the work on the calling
    // thread, which the CPU time comparison in BM_VsHqdn3d depends on.
    m_graph->nb_threads = 1;
    AVFilterContext* dn = nullptr;
    char args[128];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", w, h,
                  AV_PIX_FMT_YUV420P);
    // The chain builds buffer -> hqdn3d -> buffersink and stops at the first failure.
    // Configuration comes last, since it needs the links in place.
    m_ok = avfilter_graph_create_filter(&m_src, avfilter_get_by_name("buffer"), "in", args, nullptr, m_graph) >= 0 &&
           avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                        m_graph) >= 0 &&
           avfilter_graph_create_filter(&dn, avfilter_get_by_name("hqdn3d"), "dn", nullptr, nullptr, m_graph) >= 0 &&
           avfilter_link(m_src, 0, dn, 0) >= 0 && avfilter_link(dn, 0, m_sink, 0) >= 0 &&
           avfilter_graph_config(m_graph, nullptr) >= 0;
    m_in = av_frame_alloc();
    m_out = av_frame_alloc();
    m_in->format = AV_PIX_FMT_YUV420P;
    m_in->width = w;
    m_in->height = h;
    // Format, width and height must be set before this call, which derives the plane sizes from
    // them. The alignment may make a line longer than the picture is wide, hence the row by row
    // copies in Process.
    m_ok = m_ok && av_frame_get_buffer(m_in, 32) >= 0;
  }
  ~Hqdn3d() {
    av_frame_free(&m_in);
    av_frame_free(&m_out);
    avfilter_graph_free(&m_graph);
  }
  bool Ok() const { return m_ok; }

  // One frame of the planar block layout in, one filtered frame out.
  bool Process(const uint8_t* f) {
    // The graph may still hold a reference to the buffer sent last time; this call then gives m_in
    // a buffer of its own, so the new picture does not overwrite the old one.
    if (av_frame_make_writable(m_in) < 0) return false;
    for (int y = 0; y < m_h; ++y) std::memcpy(m_in->data[0] + y * m_in->linesize[0], f + y * m_w, m_w);
    for (int p = 1; p <= 2; ++p) {
      // The chroma planes follow luma without gaps: at 1280x720 plane 1 starts at 921600 and plane
      // 2 at 921600 + 230400 = 1152000.
      const uint8_t* c = f + static_cast<size_t>(m_w) * m_h + (p - 1) * (m_w * m_h / 4);
      for (int y = 0; y < m_h / 2; ++y)
        std::memcpy(m_in->data[p] + y * m_in->linesize[p], c + y * (m_w / 2), m_w / 2);
    }
    m_in->pts = m_pts++;
    // The flag leaves m_in with its own reference; without it the graph would take the frame over
    // and reset it, and the next call could not refill it.
    if (av_buffersrc_add_frame_flags(m_src, m_in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
    // Expects one frame out for each frame in: even a sink that merely asks for more input counts
    // as failure.
    if (av_buffersink_get_frame(m_sink, m_out) < 0) return false;
    av_frame_unref(m_out);
    return true;
  }

 private:
  int m_w, m_h;
  bool m_ok = false;
  int64_t m_pts = 0;
  AVFilterGraph* m_graph = nullptr;
  // Both contexts belong to m_graph and are freed with it, so the destructor does not free them
  // separately.
  AVFilterContext* m_src = nullptr;
  AVFilterContext* m_sink = nullptr;
  AVFrame* m_in = nullptr;
  AVFrame* m_out = nullptr;
};

void BM_Hqdn3d(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& seq = Sequence(w, h);
  Hqdn3d dn(w, h);
  if (!dn.Ok()) {
    state.SkipWithError("hqdn3d graph could not be built");
    return;
  }
  int k = 0;
  for (auto _ : state) {
    if (!dn.Process(seq[k].data())) {
      // SkipWithError does not leave the loop by itself, so the break is required.
      state.SkipWithError("hqdn3d refused a frame");
      break;
    }
    k = (k + 1) % kFrames;
  }
  SetCounters(state, w, h);
}
BENCHMARK(BM_Hqdn3d)->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMicrosecond);

// CPU time of the calling thread leaves out periods when it is not scheduled, but also any work
// done on other threads.
double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Both filters frame by frame in the same loop, so that both see the same
// machine: x_hqdn3d is our thread CPU time (DoSpaceFilter + DoTempalFilter,
// accelerated set) over hqdn3d's on the same frames; the reported time is
// the sum of both.
void BM_VsHqdn3d(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& seq = Sequence(w, h);
  Hqdn3d dn(w, h);
  if (!dn.Ok()) {
    state.SkipWithError("hqdn3d graph could not be built");
    return;
  }
  CVideoFilter filter(1, 0);
  std::vector<uint8_t> frame(seq[0].size());
  double ours = 0, peer = 0;
  int k = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    // This copy is counted on our side because Process also copies the frame into its own input
    // buffer.
    std::memcpy(frame.data(), seq[k].data(), frame.size());
    filter.DoSpaceFilter(frame.data(), w, h);
    filter.DoTempalFilter(frame.data(), w, h, E_ColorType_YV12);
    benchmark::DoNotOptimize(frame.data());
    const double t1 = ThreadSeconds();
    if (!dn.Process(seq[k].data())) {
      state.SkipWithError("hqdn3d refused a frame");
      break;
    }
    // Both sums grow only after the peer has succeeded, so they cover the same frames.
    peer += ThreadSeconds() - t1;
    ours += t1 - t0;
    k = (k + 1) % kFrames;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = 1e6 * ours / n;
  state.counters["hqdn3d_us"] = 1e6 * peer / n;
  if (peer > 0) state.counters["x_hqdn3d"] = ours / peer;
}
BENCHMARK(BM_VsHqdn3d)->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(BM_FrameCopy)->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoFilter)
    ->ArgNames({"w", "h", "what", "accel"})
    ->Args({1280, 720, 1, 0})
    ->Args({1280, 720, 2, 0})
    ->Args({1280, 720, 2, 1})
    ->Args({1280, 720, 3, 1})
    ->Args({640, 480, 1, 0})
    ->Args({640, 480, 2, 0})
    ->Args({640, 480, 2, 1})
    ->Args({640, 480, 3, 1})
    ->Unit(benchmark::kMicrosecond);
// The spatial filter and the block kernels of every level in the table.
int RegisterLevels() {
  for (const zc::DenoiseKernels* k : zctest::LevelTables(zc::DenoiseKernelsFor)) {
    const std::string level = zc::SimdLevelName(k->level);
    benchmark::RegisterBenchmark(("BM_SpacePlane/" + level).c_str(), BM_SpacePlane, k->spacePlane)
        ->Args({1280, 720})
        ->Unit(benchmark::kMicrosecond);
    // One run per set of block kernels: a vector level that shares all of
    // them with the SSE2 table is not run again.
    const zc::DenoiseKernels& s = zc::kDenoiseSse2;
    // All four pointers must match for a level to be skipped; one differing kernel makes all four
    // run. The SSE2 table itself is exempt, as it would match itself, and the spatial row above is
    // registered in either case.
    if (k->level != zc::SimdLevel::kPlain && k != &s && k->calcSad == s.calcSad && k->tfOneBlock2 == s.tfOneBlock2 &&
        k->tfOneBlock3 == s.tfOneBlock3 && k->tfOneChrBlock3 == s.tfOneChrBlock3)
      continue;
    const struct {
      const char* name;
      void (*fn)(benchmark::State&, const zc::DenoiseKernels*);
    } kernels[] = {{"BM_Sad8x8/", BM_Kernel<0>},
                   {"BM_TFOneBlock2/", BM_Kernel<1>},
                   {"BM_TFOneBlock3/", BM_Kernel<2>},
                   {"BM_TFOneChrBlock3/", BM_Kernel<3>}};
    for (const auto& kern : kernels)
      benchmark::RegisterBenchmark((kern.name + level).c_str(), kern.fn, k)->Args({1280, 720})->Args({640, 480});
  }
  return 0;
}
const int kLevelsRegistered = RegisterLevels();

}  // namespace
