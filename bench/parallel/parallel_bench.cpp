// Thread scaling of the band-parallel operations (ZetConv2Parallel.h):
// each operation at 1280x720, 1920x1080 and 3840x2160 on teams of 1, 2, 4,
// 8 and 15 threads, wall-clock time per frame.  A team of one runs the
// single-threaded call.  Not pinned: the team needs the cores, so figures
// move with the machine's other load (compare within one run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "ZetConv2Parallel.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Teams are created on first use and kept until the process ends. Case fetches one before the
// timed loop, so thread start-up is not measured, and later benchmarks with the same thread count
// reuse it.
CThreadTeam& Team(int threads) {
  static std::map<int, std::unique_ptr<CThreadTeam>> teams;
  auto& t = teams[threads];
  if (!t) t = std::make_unique<CThreadTeam>(threads);
  return *t;
}

// The frame size (argument 1: 720p, 1080p, 4K) and the team (argument 0:
// its thread count) a benchmark runs on.
struct Case {
  // state.range(1) is an index into the two size arrays, not a size, and must be 0, 1 or 2.
  explicit Case(const benchmark::State& state)
      : w(kW[state.range(1)]), h(kH[state.range(1)]), team(Team(static_cast<int>(state.range(0)))) {}
  static constexpr int kW[3] = {1280, 1920, 3840}, kH[3] = {720, 1080, 2160};
  const int w, h;
  CThreadTeam& team;
};

// A smooth moving picture with noise: flat enough for the smoothers.
Bytes Picture(int w, int h, int bytesPerPixel, int shift, uint32_t seed) {
  Bytes v(static_cast<size_t>(w) * h * bytesPerPixel);
  std::mt19937 rng(seed);
  // Without noise the value is a slow ramp: x = 16, y = 10, channel 1 and no shift give 2 + 2 + 30
  // = 34, and the noise adds 0 to 6. Sums above 255 wrap in the cast. Each step of shift moves the
  // ramp two pixels left and one line up.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bytesPerPixel; ++c)
        v[(static_cast<size_t>(y) * w + x) * bytesPerPixel + c] =
            static_cast<uint8_t>(((x + 2 * shift) / 8 + (y + shift) / 5 + 30 * c) + rng() % 7);
  return v;
}

// kIsRate divides by elapsed time, which is wall-clock time because Grid asks for it. Megapixels
// are counted on the source size, also for the scalers: a 1280 x 720 frame is 0.9216.
void Finish(benchmark::State& state, int w, int h) {
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mpix/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * w * h / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " threads " + std::to_string(state.range(0)));
}

// A packed picture of bytesPerPixel to planar 4:2:0.
void ToYV12(benchmark::State& state, ZC2ToYV12Func convert, int bytesPerPixel, uint32_t seed) {
  // The const reference extends the temporary Case's life to the end of the function. The names
  // bind to its non-static members in declaration order, so reordering those members would change
  // their meaning.
  const auto& [w, h, team] = Case(state);
  const Bytes src = Picture(w, h, bytesPerPixel, 0, seed);
  // Luma, then two quarter-size planes. At 1280 x 720 they start at 0, 921600 and 1152000, and the
  // buffer ends at 1382400.
  Bytes planes(static_cast<size_t>(w) * h * 3 / 2);
  uint8_t* y = planes.data();
  for (auto _ : state)
    team.ToYV12(convert, src.data(), bytesPerPixel * w, y, y + w * h, y + w * h * 5 / 4, w, w / 2, w, h, 0);
  Finish(state, w, h);
}
void BM_RGB32ToYV12(benchmark::State& state) { ToYV12(state, &MMXRGB32ToYV12, 4, 1); }
void BM_YUY2ToYV12(benchmark::State& state) { ToYV12(state, &MMXYUY2ToYV12, 2, 3); }

void BM_YV12ToRGB32(benchmark::State& state) {
  const auto& [w, h, team] = Case(state);
  // A one-byte picture of 3/2 the height fills all three planes in one go; the chroma is simply
  // the continuation of the ramp.
  const Bytes planes = Picture(w, h * 3 / 2, 1, 0, 2);
  Bytes dst(static_cast<size_t>(w) * h * 4);
  const uint8_t* y = planes.data();
  for (auto _ : state)
    team.FromYV12(&MMXYV12ToRGB32, dst.data(), 4 * w, y, y + w * h, y + w * h * 5 / 4, w, w / 2, w, h, 1);
  Finish(state, w, h);
}

// 32-bit frames to two thirds of their size.
void BM_NewScale(benchmark::State& state) {
  const auto& [w, h, team] = Case(state);
  const Bytes src = Picture(w, h, 4, 0, 4);
  CNewScale scale;
  // Integer division rounds down: 1280 x 720 becomes 853 x 480. The destination below is allocated
  // at the full source size, which is more than the result needs.
  scale.Init(w, h, w * 2 / 3, h * 2 / 3, 4);
  Bytes dst(static_cast<size_t>(w) * h * 4);
  for (auto _ : state) team.Scale(scale, src.data(), 4 * w, dst.data());
  Finish(state, w, h);
}

// 720p up to 1080p, 1080p down to 720p, 4K down to 1080p.
void BM_Resampler(benchmark::State& state) {
  const auto& [w, h, team] = Case(state);
  const int dw = w == 1920 ? 1280 : 1920, dh = h == 1080 ? 720 : 1080;
  const Bytes src = Picture(w, h * 3 / 2, 1, 0, 5);
  CYV12Resampler r;
  Bytes dst(static_cast<size_t>(dw) * dh * 3 / 2);
  for (auto _ : state) team.Resize(r, src.data(), w, h, dst.data(), dw, dh);
  Finish(state, w, h);
}

// The filter works in place, so the frame is restored before each pass; otherwise later iterations
// would smooth an already smoothed picture.
void BM_SpaceFilter(benchmark::State& state) {
  const auto& [w, h, team] = Case(state);
  const Bytes src = Picture(w, h * 3 / 2, 1, 0, 6);
  Bytes frame = src;
  CVideoFilter filter(1, 0);
  for (auto _ : state) {
    // The copy is the benchmark's own work, so the clock is stopped around it.
    state.PauseTiming();
    frame = src;
    state.ResumeTiming();
    team.DoSpaceFilter(filter, frame.data(), w, h);
  }
  Finish(state, w, h);
}

// One filter object lives through the loop and receives the frames in order, so each call meets
// the history left by the previous ones.
void BM_TempalFilter(benchmark::State& state) {
  const auto& [w, h, team] = Case(state);
  std::vector<Bytes> seq;
  // Each picture is shifted one step further and has its own noise seed, so consecutive frames
  // differ in both motion and noise.
  for (int k = 0; k < 4; ++k) seq.push_back(Picture(w, h * 3 / 2, 1, k, 7 + k));
  Bytes frame;
  CVideoFilter filter(1, 0);
  size_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The sequence repeats after four frames, so the motion jumps back from shift 3 to shift 0
    // once per round.
    frame = seq[k++ % seq.size()];
    state.ResumeTiming();
    team.DoTempalFilter(filter, frame.data(), w, h, E_ColorType_YV12);
  }
  Finish(state, w, h);
}

void Effect(benchmark::State& state, int type) {
  // Indexed by effect type, which runs from 1 to 13; entry 0 only fills the index. Type 1 takes
  // one mask and type 3 takes two.
  static const int kMasks[14] = {0, 1, 3, 2, 2, 3, 2, 1, 2, 2, 3, 1, 1, 1};
  const auto& [w, h, team] = Case(state);
  std::vector<Bytes> masks;
  // Sized to the largest mask count up front, so the addresses put in list stay valid. masks may
  // reallocate while growing, but moving its inner vectors keeps their pixel storage where it is.
  std::vector<tagBITMAP> bits(3);
  std::vector<tagBITMAP*> list;
  for (int i = 0; i < kMasks[type]; ++i) {
    masks.push_back(Picture(w, h, 4, i, 20 + i));
    bits[i] = tagBITMAP{0, w, h, 4 * w, 1, 32, masks.back().data()};
    list.push_back(&bits[i]);
  }
  CDFSFilter filter;
  filter.Initial(static_cast<DFS::FilterType>(type), &list, w, h);
  const Bytes src = Picture(w, h, 4, 0, 9);
  Bytes frame = src;
  // The frame is not restored, so each pass works on the output of the one before.
  for (auto _ : state) team.DoFilter(filter, frame.data(), w, h);
  Finish(state, w, h);
}
void BM_Effect1(benchmark::State& state) { Effect(state, 1); }
void BM_Effect3(benchmark::State& state) { Effect(state, 3); }

void BM_Overlay(benchmark::State& state) {
  const auto& [w, h, team] = Case(state);
  Bytes pic = Picture(w, h, 4, 0, 30);
  // Limits each colour to its alpha, as premultiplied pixels require. Where the ramp is 170, the
  // channels before noise are 170, 200, 230 and, after wrapping, alpha 4, so all three colours
  // drop to 4.
  for (size_t p = 0; p < pic.size(); p += 4)
    for (int k = 0; k < 3; ++k) pic[p + k] = std::min(pic[p + k], pic[p + 3]);
  tagBITMAP bits{0, w, h, 4 * w, 1, 32, pic.data()};
  std::vector<tagBITMAP*> list = {&bits};
  CVideoBgMgr overlays;
  overlays.Initial(&list, w, h);
  Bytes frame = Picture(w, h, 4, 0, 31);
  for (auto _ : state) team.Do(overlays, frame.data(), 0, w, h);
  Finish(state, w, h);
}

// Fifteen rows per benchmark. The arguments are the thread count and then the size index, the
// order in which Case and Finish read them.
void Grid(benchmark::internal::Benchmark* b) {
  for (int size = 0; size < 3; ++size)
    for (int threads : {1, 2, 4, 8, 15}) b->Args({threads, size});
  // Real time is needed because the work is spread over other threads, which the CPU time of the
  // calling thread would not show.
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RGB32ToYV12)->Apply(Grid);
BENCHMARK(BM_YV12ToRGB32)->Apply(Grid);
BENCHMARK(BM_YUY2ToYV12)->Apply(Grid);
BENCHMARK(BM_NewScale)->Apply(Grid);
BENCHMARK(BM_Resampler)->Apply(Grid);
BENCHMARK(BM_SpaceFilter)->Apply(Grid);
BENCHMARK(BM_TempalFilter)->Apply(Grid);
BENCHMARK(BM_Effect1)->Apply(Grid);
BENCHMARK(BM_Effect3)->Apply(Grid);
BENCHMARK(BM_Overlay)->Apply(Grid);

}  // namespace
