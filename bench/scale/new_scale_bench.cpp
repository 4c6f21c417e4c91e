// CNewScale at 4 bytes per pixel next to the peer's bilinear ARGB scaler and
// a memcpy of the destination bytes, single thread, same pictures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "scale/new_scale_kernels.h"
#include "support/levels.h"

#if defined(ZC_HAVE_LIBYUV)
#include <libyuv.h>
#endif

namespace {

struct Size {
  int sw, sh, dw, dh;
};
// The first size halves both directions, the second enlarges by 2 across and 1.5 down, the third
// doubles both. Benchmarks take an index into this array, so a new entry also needs a wider
// DenseRange in the registrations.
const Size kSizes[] = {{1280, 720, 640, 360}, {640, 480, 1280, 720}, {176, 144, 352, 288}};

// The fixed seed gives our scaler and the peer the same source bytes for the same size.
std::vector<uint8_t> RandomPicture(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  std::mt19937 rng(42);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// An item is a destination pixel, so the second size counts 921600 items per iteration. Bytes add
// the source and destination pictures.
void SetCounters(benchmark::State& state, const Size& s) {
  state.SetItemsProcessed(state.iterations() * s.dw * s.dh);
  state.SetBytesProcessed(state.iterations() * (int64_t{s.sw} * s.sh + int64_t{s.dw} * s.dh) * 4);
}

// N is the bytes per pixel and sets the buffer sizes, the Init argument and the source pitch,
// which must agree. Init stays outside the loop, so only Scale is timed.
template <uint32_t N>
void BM_NewScale(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const std::vector<uint8_t> src = RandomPicture(size_t(s.sw) * s.sh * N);
  std::vector<uint8_t> dst(size_t(s.dw) * s.dh * N);
  CNewScale scale;
  if (!scale.Init(s.sw, s.sh, s.dw, s.dh, N)) {
    state.SkipWithError("Init failed");
    return;
  }
  for (auto _ : state) {
    scale.Scale(src.data(), s.sw * N, dst.data());
    // Together with the clobber, this tells the compiler that the output is observed, so the
    // writes cannot be dropped.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, s);
}
// Plain functions give each pixel size its own row name through the BENCHMARK macro.
void BM_NewScale4(benchmark::State& state) { BM_NewScale<4>(state); }
void BM_NewScale3(benchmark::State& state) { BM_NewScale<3>(state); }
void BM_NewScale1(benchmark::State& state) { BM_NewScale<1>(state); }

#if defined(ZC_HAVE_LIBYUV)
// Uses the same picture and sizes as BM_NewScale4. libyuv has no separate initialisation, so
// whatever it prepares for a size is part of the timed call.
void BM_LibyuvARGBScaleBilinear(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const std::vector<uint8_t> src = RandomPicture(size_t(s.sw) * s.sh * 4);
  std::vector<uint8_t> dst(size_t(s.dw) * s.dh * 4);
  for (auto _ : state) {
    libyuv::ARGBScale(src.data(), s.sw * 4, s.sw, s.sh, dst.data(), s.dw * 4, s.dw, s.dh,
                      libyuv::kFilterBilinear);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, s);
}
BENCHMARK(BM_LibyuvARGBScaleBilinear)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Both scalers alternately in one loop, so a busy machine slows both alike;
// ratio = ours / peer (at or below 1 means ours is as fast or faster).
void BM_RatioNewScale4VsLibyuv(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const std::vector<uint8_t> src = RandomPicture(size_t(s.sw) * s.sh * 4);
  std::vector<uint8_t> dst(size_t(s.dw) * s.dh * 4);
  CNewScale scale;
  if (!scale.Init(s.sw, s.sh, s.dw, s.dh, 4)) {
    state.SkipWithError("Init failed");
    return;
  }
  // Microseconds summed over all iterations, kept apart from the row's own time, which covers both
  // scalers together.
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scale.Scale(src.data(), s.sw * 4, dst.data());
    // Placed before the clock is read, so the compiler has to complete our writes within our
    // interval. The same reading then starts the peer's.
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    libyuv::ARGBScale(src.data(), s.sw * 4, s.sw, s.sh, dst.data(), s.dw * 4, s.dw, s.dh,
                      libyuv::kFilterBilinear);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
    peer += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n;
  state.counters["peer_us"] = peer / n;
  // The ratio of the sums, not a mean of per-iteration ratios: 300 us against 400 us gives 0.75.
  // The test avoids dividing by zero.
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_RatioNewScale4VsLibyuv)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif

// A lower bound for writing the result: it copies as many bytes as the destination holds, 921600
// for the first size, and counts them once.
void BM_MemcpyDestination(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const size_t bytes = size_t(s.dw) * s.dh * 4;
  const std::vector<uint8_t> src = RandomPicture(bytes);
  std::vector<uint8_t> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

// The pass alone at each level, on the vertical pass of the first size.
void BM_NewScalePass4(benchmark::State& state, const zc::NewScaleKernels* k) {
  const zc::NewScalePassFn fn = k->pass[2];
  const Size s = kSizes[0];
  // Four spare lines beyond the 720 of the source, so a tap that reaches past the last line still
  // reads inside the buffer.
  const std::vector<uint8_t> lines = RandomPicture(size_t(s.sw) * (s.sh + 4) * 4);
  // The mask rounds the number of output lines down to a multiple of four; 360 already is one. The
  // width stays at the source's 1280 because only the vertical direction is scaled.
  const uint32_t count = s.dh & ~3, pixels = s.sw;
  std::vector<uint32_t> pos(count);
  std::vector<uint16_t> w(2 * count);
  const float ratio = float(double(s.sh) / s.dh);
  // With 720 lines going to 360 the ratio is 2. Output i stores its source position in pos[i] and
  // its two weights at 2i and 2i + 1.
  for (uint32_t i = 0; i < count; ++i) pos[i] = uint32_t(zc::NewScaleTap(i, ratio, &w[2 * i], &w[2 * i + 1]));
  std::vector<uint8_t> out(size_t(pixels) * count * 4);
  for (auto _ : state) {
    // The output pitch is count pixels, 1440 bytes, so the result has 1280 rows of 360 pixels:
    // lines of the source become columns.
    fn(lines.data(), size_t(s.sw) * 4, pos.data(), w.data(), count, pixels, out.data(), size_t(count) * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(count) * pixels);
}

}  // namespace

// The indices 0 to 2 cover kSizes exactly; a higher one would read past its end.
BENCHMARK(BM_NewScale4)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewScale3)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewScale1)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyDestination)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
// One row per kernel table, named after its level. The table pointer is stored with the benchmark
// and used only when it runs, so the tables have to outlive registration.
int RegisterPasses() {
  for (const zc::NewScaleKernels* k : zctest::LevelTables(zc::NewScaleKernelsFor)) {
    const std::string name = std::string("BM_NewScalePass4/") + zc::SimdLevelName(k->level);
    benchmark::RegisterBenchmark(name.c_str(), BM_NewScalePass4, k)->Unit(benchmark::kMicrosecond);
  }
  return 0;
}
// Initialising this constant performs the registration before main starts the benchmarks.
const int kPassesRegistered = RegisterPasses();
