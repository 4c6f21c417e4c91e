// Noise filter speed: the spatial and temporal filters per frame on a moving
// noisy sequence, the block kernels per block, and libavfilter's hqdn3d on
// the same frames as the anchor (one thread).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "ZetConv2.h"
#include "denoise/denoise_kernels.h"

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

constexpr int kFrames = 8;

// A textured scene moving by (2, 1) pixels per frame with +-6 noise.
std::vector<std::vector<uint8_t>> MakeSequence(int w, int h) {
  std::vector<std::vector<uint8_t>> seq;
  std::mt19937 rng(1234);
  auto tex = [](int x, int y) { return ((x * x / 16 + 3 * y * y / 16 + x * y / 16) & 127) + 64; };
  auto noisy = [&](int v) {
    v += static_cast<int>(rng() % 13u) - 6;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  for (int k = 0; k < kFrames; ++k) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f[static_cast<size_t>(y) * w + x] = noisy(tex(x + 2 * k, y + k));
    const size_t luma = static_cast<size_t>(w) * h;
    for (size_t i = luma; i < f.size(); ++i) f[i] = noisy(128 + static_cast<int>(i % 7));
    seq.push_back(std::move(f));
  }
  return seq;
}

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
  CVideoFilter filter(static_cast<int>(state.range(3)), 0);
  std::vector<uint8_t> frame(seq[0].size());
  int k = 0;
  for (auto _ : state) {
    std::memcpy(frame.data(), seq[k].data(), frame.size());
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

// Block kernels over every 8 x 8 block of two luma planes, per block.
struct BlockKernels : public CVideoFilter {
  using CVideoFilter::CalcBlockSad;
  using CVideoFilter::MMXCalcBlockSad8x8;
  using CVideoFilter::MMXTFOneBlock2;
  using CVideoFilter::MMXTFOneBlock3;
  using CVideoFilter::MMXTFOneChrBlock3;
  using CVideoFilter::TFOneBlock2;
  using CVideoFilter::TFOneBlock3;
  using CVideoFilter::TFOneChrBlock3;
};

template <int kKind>
void BM_Kernel(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool accel = state.range(2) != 0;
  const auto& seq = Sequence(w, h);
  std::vector<uint8_t> cur = seq[1], prev = seq[0], next = seq[2];
  const int cols = w / 8, rows = h / 8;
  int sink = 0;
  for (auto _ : state) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const size_t off = static_cast<size_t>(8 * r) * w + 8 * c;
        uint8_t* pc = cur.data() + off;
        uint8_t* pp = prev.data() + off;
        uint8_t* pn = next.data() + off;
        if (kKind == 0) {
          sink += accel ? BlockKernels::MMXCalcBlockSad8x8(pc, pp, w, w) : BlockKernels::CalcBlockSad(pc, pp, w, w);
        } else if (kKind == 1) {
          accel ? BlockKernels::MMXTFOneBlock2(pc, pp, w, w) : BlockKernels::TFOneBlock2(pc, pp, w, w);
        } else if (kKind == 2) {
          accel ? BlockKernels::MMXTFOneBlock3(pc, pp, pn, w, w) : BlockKernels::TFOneBlock3(pc, pp, pn, w, w);
        } else {
          // Two 4 x 4 chroma-sized blocks inside the luma block.
          accel ? BlockKernels::MMXTFOneChrBlock3(pc, pp, pc + 4, pp + 4, pn, pn + 4, w, w)
                : BlockKernels::TFOneChrBlock3(pc, pp, pc + 4, pp + 4, pn, pn + 4, w, w);
        }
      }
    benchmark::DoNotOptimize(cur.data());
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * cols * rows);
  state.counters["ns/block"] = benchmark::Counter(static_cast<double>(state.iterations()) * cols * rows,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                  benchmark::Counter::kIs1000);
}

#if defined(ZC_HAVE_AVFILTER)
// hqdn3d with its default strengths, one thread, fed the same frames.
void BM_Hqdn3d(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& seq = Sequence(w, h);
  AVFilterGraph* graph = avfilter_graph_alloc();
  graph->nb_threads = 1;
  AVFilterContext* src = nullptr;
  AVFilterContext* sink = nullptr;
  AVFilterContext* dn = nullptr;
  char args[128];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", w, h,
                AV_PIX_FMT_YUV420P);
  bool ok = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) >= 0 &&
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph) >= 0 &&
            avfilter_graph_create_filter(&dn, avfilter_get_by_name("hqdn3d"), "dn", nullptr, nullptr, graph) >= 0;
  ok = ok && avfilter_link(src, 0, dn, 0) >= 0 && avfilter_link(dn, 0, sink, 0) >= 0 &&
       avfilter_graph_config(graph, nullptr) >= 0;
  if (!ok) {
    state.SkipWithError("hqdn3d graph could not be built");
    avfilter_graph_free(&graph);
    return;
  }
  AVFrame* in = av_frame_alloc();
  AVFrame* out = av_frame_alloc();
  in->format = AV_PIX_FMT_YUV420P;
  in->width = w;
  in->height = h;
  av_frame_get_buffer(in, 32);
  int k = 0;
  int64_t pts = 0;
  for (auto _ : state) {
    av_frame_make_writable(in);
    const uint8_t* f = seq[k].data();
    for (int y = 0; y < h; ++y) std::memcpy(in->data[0] + y * in->linesize[0], f + y * w, w);
    for (int p = 1; p <= 2; ++p) {
      const uint8_t* c = f + static_cast<size_t>(w) * h + (p - 1) * (w * h / 4);
      for (int y = 0; y < h / 2; ++y) std::memcpy(in->data[p] + y * in->linesize[p], c + y * (w / 2), w / 2);
    }
    in->pts = pts++;
    if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
      state.SkipWithError("hqdn3d refused a frame");
      break;
    }
    if (av_buffersink_get_frame(sink, out) >= 0) av_frame_unref(out);
    k = (k + 1) % kFrames;
  }
  av_frame_free(&in);
  av_frame_free(&out);
  avfilter_graph_free(&graph);
  SetCounters(state, w, h);
}
BENCHMARK(BM_Hqdn3d)->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMicrosecond);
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
BENCHMARK_CAPTURE(BM_SpacePlane, plain, &zc::SpacePlane_C)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpacePlane, sse2, &zc::SpacePlane_SSE2)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpacePlane, selected, zc::SelectedSpacePlane())->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Kernel, 0)->Name("BM_Sad8x8")->Args({1280, 720, 0})->Args({1280, 720, 1})->Args({640, 480, 1});
BENCHMARK_TEMPLATE(BM_Kernel, 1)->Name("BM_TFOneBlock2")->Args({1280, 720, 0})->Args({1280, 720, 1})->Args({640, 480, 1});
BENCHMARK_TEMPLATE(BM_Kernel, 2)->Name("BM_TFOneBlock3")->Args({1280, 720, 0})->Args({1280, 720, 1})->Args({640, 480, 1});
BENCHMARK_TEMPLATE(BM_Kernel, 3)->Name("BM_TFOneChrBlock3")->Args({1280, 720, 0})->Args({1280, 720, 1})->Args({640, 480, 1});

}  // namespace
