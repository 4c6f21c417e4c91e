// Every effect type and variant of the effect table at 1280 x 720, single
// thread, next to a memcpy of the frame plus the type's masks and libyuv's
// ARGBColorTable / ARGBBlend on the same frame.  In-place kernels alternate
// between two prepared frames.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "support/levels.h"
#include "frame/memory.h"
#ifdef ZC_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

constexpr int kW = 1280, kH = 720;
constexpr size_t kFrameBytes = size_t(kW) * kH * 4;

void FillNoise(uint8_t* p, size_t n, uint32_t seed) {
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    p[i] = static_cast<uint8_t>(seed >> 24);
  }
}

// Frames and the filter's plane block (4096-aligned, four planes).
class EffectBuffers {
 public:
  EffectBuffers() : m_block(static_cast<uint8_t*>(zc::AlignedAlloc(kFrameBytes * 4, 4096))) {
    for (int k = 0; k < 4; ++k) planes.planes[k] = m_block + k * kFrameBytes;
    FillNoise(m_block, kFrameBytes * 4, 3);
    for (int i = 0; i < 2; ++i) {
      m_frames[i] = static_cast<uint8_t*>(zc::AlignedAlloc(kFrameBytes, 64));
      FillNoise(m_frames[i], kFrameBytes, 10u + static_cast<uint32_t>(i));
    }
  }
  ~EffectBuffers() {
    zc::AlignedFree(m_block);
    zc::AlignedFree(m_frames[0]);
    zc::AlignedFree(m_frames[1]);
  }
  EffectBuffers(const EffectBuffers&) = delete;
  EffectBuffers& operator=(const EffectBuffers&) = delete;
  uint8_t* frame(size_t i) { return m_frames[i & 1]; }
  DFS::MaskPlanes planes;

 private:
  uint8_t* m_block;
  uint8_t* m_frames[2];
};

void SetRates(benchmark::State& state, size_t bytes) {
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

void BM_Effect(benchmark::State& state, DFS::FrameFunc f, const DFS::InitFunc init, int masks) {
  EffectBuffers b;
  if (init) init(kW, kH, &b.planes);
  size_t i = 0;
  for (auto _ : state) {
    f(b.frame(i++), kW, kH, &b.planes);
    benchmark::ClobberMemory();
  }
  SetRates(state, kFrameBytes * static_cast<size_t>(1 + masks));
}

// The memory ceiling: frame plus n masks copied once.
void BM_MemcpyFrameMasks(benchmark::State& state) {
  const size_t bytes = kFrameBytes * static_cast<size_t>(1 + state.range(0));
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  SetRates(state, bytes);
}
BENCHMARK(BM_MemcpyFrameMasks)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

#ifdef ZC_HAVE_LIBYUV
// A per-channel table on the frame in place: the peer of the curve effects.
void BM_LibyuvARGBColorTable(benchmark::State& state) {
  EffectBuffers b;
  std::vector<uint8_t> table(256 * 4);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 4; ++c) table[i * 4 + c] = static_cast<uint8_t>(255 - ((i * (c + 1)) & 255));
  size_t i = 0;
  for (auto _ : state) {
    libyuv::ARGBColorTable(b.frame(i++), kW * 4, table.data(), 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  SetRates(state, kFrameBytes);
}
BENCHMARK(BM_LibyuvARGBColorTable)->Unit(benchmark::kMicrosecond);

// Blending the frame with one mask: the peer of the one-mask blends.
void BM_LibyuvARGBBlend(benchmark::State& state) {
  EffectBuffers b;
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* f = b.frame(i++);
    libyuv::ARGBBlend(b.planes.planes[0], kW * 4, f, kW * 4, f, kW * 4, kW, kH);
    benchmark::ClobberMemory();
  }
  SetRates(state, kFrameBytes * 2);
}
BENCHMARK(BM_LibyuvARGBBlend)->Unit(benchmark::kMicrosecond);
#endif

// One benchmark per type and variant present in the table.
int RegisterEffects() {
  static const char* const kNames[] = {"C", "MMX", "SSE", "SSE2"};
  const zc::SimdLevel best = zc::BestSimdLevel();
  for (const zc::EffectKernels* table : zctest::LevelTables(zc::EffectKernelsFor))
  for (int t = 1; t < zc::kEffectTypeCount; ++t) {
    const zc::EffectEntry& e = table->types[t];
    const DFS::FrameFunc fs[] = {e.plain, e.mmx, e.sse, e.sse2};
    // The plain functions once; the variants per level, the best one unsuffixed.
    for (int v = table->level == zc::SimdLevel::kPlain ? 0 : 1; v < 4; ++v) {
      if (!fs[v]) continue;
      std::string name = "BM_Effect" + std::to_string(t) + "_" + kNames[v];
      if (v > 0 && table->level != best) name += std::string("@") + zc::SimdLevelName(table->level);
      benchmark::RegisterBenchmark(name.c_str(), BM_Effect, fs[v], e.init, e.maskCount)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return 0;
}
const int kRegistered = RegisterEffects();

}  // namespace
