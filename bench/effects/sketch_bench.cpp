// Sketch effects (types 3 and 6) against a box blur of the same radius and
// the memcpy of the frame and its two masks, at 1280 x 720, single thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "effects/effect_table.h"
#include "frame/memory.h"
#ifdef ZC_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

constexpr int kW = 1280, kH = 720;
constexpr size_t kFrameBytes = size_t(kW) * kH * 4;

void Fill(uint8_t* p, size_t n, uint32_t seed) {
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    p[i] = static_cast<uint8_t>(seed >> 24);
  }
}

struct Buffers {
  Buffers() {
    block = static_cast<uint8_t*>(zc::AlignedAlloc(kFrameBytes * 4, 4096));
    for (int i = 0; i < 4; ++i) planes.planes[i] = block + i * kFrameBytes;
    Fill(block, 2 * kFrameBytes, 7);
    for (auto& f : frames) {
      f.resize(kFrameBytes);
      Fill(f.data(), kFrameBytes, static_cast<uint32_t>(f.size()) + (&f == &frames[0] ? 1 : 2));
    }
  }
  ~Buffers() { zc::AlignedFree(block); }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  uint8_t* block;
  DFS::MaskPlanes planes;
  std::vector<uint8_t> frames[2];
};

void SetRates(benchmark::State& state, size_t bytes) {
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

// The frame and its two masks.
void BM_MemcpyFrameAndMasks(benchmark::State& state) {
  std::vector<uint8_t> src(3 * kFrameBytes, 1), dst(3 * kFrameBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  SetRates(state, 3 * kFrameBytes);
}
BENCHMARK(BM_MemcpyFrameAndMasks)->Unit(benchmark::kMillisecond);

void BM_Sketch(benchmark::State& state, int type, int variant) {
  const zc::EffectEntry* e = zc::GetEffectEntry(type);
  const DFS::FrameFunc fns[4] = {e->plain, e->mmx, e->sse, e->sse2};
  const DFS::FrameFunc f = fns[variant];
  if (!f) {
    state.SkipWithError("no such variant");
    return;
  }
  Buffers b;
  int i = 0;
  for (auto _ : state) {
    f(b.frames[i & 1].data(), kW, kH, &b.planes);
    ++i;
    benchmark::ClobberMemory();
  }
  SetRates(state, 3 * kFrameBytes);
}
BENCHMARK_CAPTURE(BM_Sketch, Effect6_C, 6, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sketch, Effect6_SSE, 6, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sketch, Effect6_SSE2, 6, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sketch, Effect3_C, 3, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sketch, Effect3_SSE, 3, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sketch, Effect3_SSE2, 3, 3)->Unit(benchmark::kMillisecond);

#ifdef ZC_HAVE_LIBYUV
void BM_LibyuvARGBBlur(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  std::vector<uint8_t> src(kFrameBytes), dst(kFrameBytes);
  Fill(src.data(), kFrameBytes, 3);
  const size_t cumBytes = size_t(kW) * (kH + 1) * 16;
  int32_t* cum = static_cast<int32_t*>(zc::AlignedAlloc(cumBytes, 64));
  for (auto _ : state) {
    libyuv::ARGBBlur(src.data(), kW * 4, dst.data(), kW * 4, cum, kW * 4, kW, kH, radius);
    benchmark::ClobberMemory();
  }
  zc::AlignedFree(cum);
  SetRates(state, 2 * kFrameBytes);
}
BENCHMARK(BM_LibyuvARGBBlur)->Arg(14)->Arg(24)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
