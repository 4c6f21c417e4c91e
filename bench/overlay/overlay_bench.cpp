// CVideoBgMgr::Do against libyuv's ARGBBlend on the same frame and overlay,
// single thread, with a memcpy of frame plus overlay as the memory ceiling.
// Overlays: "mixed" (a third transparent, a third opaque, the rest partial,
// pixel by pixel), "partial" (every alpha strictly between 0 and 255) and
// "decoration" (opaque border and a partial band, the rest transparent).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "overlay/overlay_kernels.h"
#include "support/levels.h"
#ifdef ZC_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

// The values travel as the third benchmark argument and come back through state.range(2), so they
// also appear in the row names.
enum Kind { kMixed = 0, kPartial = 1, kDecoration = 2 };

// Builds a repeatable 32-bit overlay from a linear congruential sequence advanced once per pixel.
// Alpha is chosen first, then the colours are limited to it.
std::vector<uint8_t> MakeOverlay(int w, int h, int kind) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h * 4);
  uint32_t s = 99;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      uint8_t* p = &v[(static_cast<size_t>(y) * w + x) * 4];
      int a;
      if (kind == kMixed) {
        const int sel = (s >> 8) % 3;
        // 1 + (0..253) stays within 1..254, so a partial pixel never falls into the transparent or
        // opaque case.
        a = sel == 0 ? 0 : (sel == 1 ? 255 : 1 + static_cast<int>((s >> 16) % 254));
      } else if (kind == kPartial) {
        a = 1 + static_cast<int>((s >> 16) % 254);
      } else {
        const bool border = x < 32 || y < 32 || x >= w - 32 || y >= h - 32;
        // 80 rows around the middle: 320 to 399 at height 720. At 176 x 144 the band is rows 32 to
        // 111, exactly what the 32-pixel border leaves, so that size has no transparent pixels.
        const bool band = y >= h / 2 - 40 && y < h / 2 + 40;
        a = border ? 255 : (band ? 128 : 0);
      }
      p[3] = static_cast<uint8_t>(a);
      // Colours are premultiplied: the remainder by a + 1 lies in 0..a, so with alpha 128 no
      // channel exceeds 128. libyuv's ARGBBlend expects this form of its foreground.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(a ? (s >> (8 * k)) % (a + 1) : 0);
    }
  }
  return v;
}

// Two frames with different byte patterns. The blends write in place, so taking them in turn by
// the parity of the iteration keeps one buffer from being blended twice in a row.
struct Frames {
  Frames(int w, int h) : a(static_cast<size_t>(w) * h * 4), b(a.size()) {
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = static_cast<uint8_t>(i * 7);
      b[i] = static_cast<uint8_t>(i * 13);
    }
  }
  uint8_t* get(size_t i) { return (i & 1) ? b.data() : a.data(); }
  // The order matters: b is sized from a.size(), so a must be declared, and thus constructed,
  // first.
  std::vector<uint8_t> a, b;
};

// Eight bytes per pixel, four of frame and four of overlay, for every row including the memcpy.
// Throughput figures can thus be compared directly.
void SetRates(benchmark::State& state, int w, int h) {
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
  state.SetBytesProcessed(state.iterations() * int64_t(w) * h * 8);
}

// The overlay, its bitmap header and the list live through the whole loop, and Initial runs
// outside it, so only Do is timed.
void BM_VideoBgMgrDo(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> ov = MakeOverlay(w, h, static_cast<int>(state.range(2)));
  tagBITMAP bm = {0, w, h, w * 4, 1, 32, ov.data()};
  std::vector<tagBITMAP*> list = {&bm};
  CVideoBgMgr m;
  if (!m.Initial(&list, w, h)) {
    // An error must be reported before the loop starts, and the return keeps Do from running on a
    // manager that failed to initialise.
    state.SkipWithError("Initial failed");
    return;
  }
  Frames f(w, h);
  size_t i = 0;
  for (auto _ : state) {
    m.Do(f.get(i++), 0, w, h);
    benchmark::ClobberMemory();
  }
  SetRates(state, w, h);
}

// The blend row of one level over the frame, row by row as CVideoBgMgr pairs them.
void BM_BlendRow(benchmark::State& state, zc::BlendRowFunc blend) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> ov = MakeOverlay(w, h, static_cast<int>(state.range(2)));
  Frames f(w, h);
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* fr = f.get(i++);
    // Frame rows run downwards while overlay rows run upwards: at height 144, frame row 0 takes
    // overlay row 143.
    for (int r = 0; r < h; ++r)
      blend(fr + static_cast<size_t>(r) * w * 4, ov.data() + static_cast<size_t>(h - 1 - r) * w * 4,
            static_cast<size_t>(w));
    benchmark::ClobberMemory();
  }
  SetRates(state, w, h);
}

void BM_MemcpyFrameOverlay(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // w * h * 8 bytes in one block equals the frame and overlay together, matching the byte count in
  // SetRates.
  std::vector<uint8_t> src(static_cast<size_t>(w) * h * 8, 1), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  SetRates(state, w, h);
}

#ifdef ZC_HAVE_LIBYUV
void BM_LibyuvARGBBlend(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> ov = MakeOverlay(w, h, static_cast<int>(state.range(2)));
  Frames f(w, h);
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* fr = f.get(i++);
    // The overlay is the foreground; the frame is both background and destination, so the blend is
    // in place. Rows are paired top to top here, which leaves the amount of work unchanged.
    libyuv::ARGBBlend(ov.data(), w * 4, fr, w * 4, fr, w * 4, w, h);
    benchmark::ClobberMemory();
  }
  SetRates(state, w, h);
}
#endif

// Four sizes for each of three kinds, twelve rows per benchmark. The argument order must match the
// state.range indices 0, 1 and 2.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int kind : {kMixed, kPartial, kDecoration}) {
    b->Args({176, 144, kind});
    b->Args({640, 480, kind});
    b->Args({1280, 720, kind});
    b->Args({1920, 1080, kind});
  }
  b->ArgNames({"w", "h", "kind"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_VideoBgMgrDo)->Apply(Sizes);
int RegisterLevels() {
  for (const zc::OverlayKernels* k : zctest::LevelTables(zc::OverlayKernelsFor))
    benchmark::RegisterBenchmark((std::string("BM_BlendRow/") + zc::SimdLevelName(k->level)).c_str(), BM_BlendRow,
                                 k->blendRow)
        ->Apply(Sizes);
  return 0;
}
// The initialiser runs the registration during static initialisation, before the benchmarks are
// run.
const int kLevelsRegistered = RegisterLevels();
#ifdef ZC_HAVE_LIBYUV
BENCHMARK(BM_LibyuvARGBBlend)->Apply(Sizes);
#endif
// The copy does not read the kind; the third argument just gives these rows the same name pattern
// as the others.
BENCHMARK(BM_MemcpyFrameOverlay)->Args({1280, 720, 0})->Args({1920, 1080, 0})->ArgNames({"w", "h", "kind"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
