// The peer of the sketch effects (types 3 and 6): a box blur of the same
// radius at 1280 x 720, single thread.  The effects themselves, every
// variant, and the memcpy of the frame and its masks are the BM_Effect3_*,
// BM_Effect6_* and BM_MemcpyFrameMasks/2 rows of the same binary.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frame/memory.h"
#ifdef ZC_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

#ifdef ZC_HAVE_LIBYUV
constexpr int kW = 1280, kH = 720;
constexpr size_t kFrameBytes = size_t(kW) * kH * 4;

void Fill(uint8_t* p, size_t n, uint32_t seed) {
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    p[i] = static_cast<uint8_t>(seed >> 24);
  }
}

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
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetBytesProcessed(state.iterations() * int64_t(2 * kFrameBytes));
}
BENCHMARK(BM_LibyuvARGBBlur)->Arg(14)->Arg(24)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
