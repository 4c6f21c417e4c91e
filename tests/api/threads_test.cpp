// Many objects and conversions on several threads at once: distinct objects,
// shared constant tables.  Every thread must get the single-threaded bytes.
// Also run under ThreadSanitizer by the sanitizer script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "ZetConv2.h"

namespace {

constexpr int kW = 128, kH = 96;

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng() >> 24);
  return v;
}

// One unit of work touching every class and a few conversions; returns all
// bytes it produced.
std::vector<uint8_t> Work(int type, uint32_t cpu, uint32_t seed) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> frame = Random(kW * kH * 4, seed);
  std::vector<uint8_t> mask0 = Random(kW * kH * 4, seed + 1), mask1 = Random(kW * kH * 4, seed + 2),
                       mask2 = Random(kW * kH * 4, seed + 3);
  tagBITMAP b[3] = {};
  uint8_t* bits[3] = {mask0.data(), mask1.data(), mask2.data()};
  for (int i = 0; i < 3; ++i) {
    b[i].bmWidth = kW, b[i].bmHeight = kH, b[i].bmBitsPixel = 32, b[i].bmBits = bits[i];
  }
  static const int kMasks[14] = {0, 1, 3, 2, 2, 3, 2, 1, 2, 2, 3, 1, 1, 1};
  std::vector<tagBITMAP*> masks;
  for (int i = 0; i < kMasks[type]; ++i) masks.push_back(&b[i]);
  CDFSFilter effect(cpu);
  if (effect.Initial(static_cast<DFS::FilterType>(type), &masks, kW, kH)) {
    effect.DoFilter(frame.data(), kW, kH);
    effect.DoFilter(frame.data(), kW / 2, kH / 2);  // a size change rescales the masks
  }
  out.insert(out.end(), frame.begin(), frame.end());

  std::vector<tagBITMAP*> overlays = {&b[0], &b[1]};
  for (uint8_t* m : {mask0.data(), mask1.data()})
    for (int i = 0; i < kW * kH; ++i)
      for (int k = 0; k < 3; ++k) m[i * 4 + k] = std::min(m[i * 4 + k], m[i * 4 + 3]);
  CVideoBgMgr bg;
  bg.Initial(&overlays, kW, kH);
  bg.Do(frame.data(), static_cast<int>(seed), kW, kH);
  out.insert(out.end(), frame.begin(), frame.end());

  std::vector<uint8_t> planar(kW * kH * 3 / 2);
  uint8_t* y = planar.data();
  MMXRGB32ToYV12(frame.data(), kW * 4, y, y + kW * kH, y + kW * kH * 5 / 4, kW, kW / 2, kW, kH, 0);
  std::vector<uint8_t> rgb565(kW * kH * 2);
  YV12ToRGB565(rgb565.data(), kW * 2, y, y + kW * kH, y + kW * kH * 5 / 4, kW, kW / 2, kW, kH, 1);
  out.insert(out.end(), rgb565.begin(), rgb565.end());

  CVideoFilter denoise(cpu & 8, 0);
  for (int n = 0; n < 3; ++n) {
    denoise.DoSpaceFilter(planar.data(), kW, kH);
    denoise.DoTempalFilter(planar.data(), kW, kH, static_cast<E_ColorType>(4));
  }
  out.insert(out.end(), planar.begin(), planar.end());

  CYV12Resampler resampler(cpu);
  std::vector<uint8_t> big(kW * 2 * kH * 2 * 3 / 2);
  resampler.Resize(planar.data(), kW, kH, big.data(), kW * 2, kH * 2);
  out.insert(out.end(), big.begin(), big.end());

  CNewScale scaler;
  std::vector<uint8_t> small(kW / 2 * kH / 2 * 4);
  if (scaler.Init(kW, kH, kW / 2, kH / 2, 4)) scaler.Scale(frame.data(), kW * 4, small.data());
  out.insert(out.end(), small.begin(), small.end());
  return out;
}

TEST(Threads, ConcurrentObjectsGiveTheSingleThreadedBytes) {
  const uint32_t cpus[] = {0, 1, 7, 15};
  constexpr int kThreads = 8;
  // Reference first, on this thread; the first calls also build the process-wide tables.
  std::vector<std::vector<uint8_t>> expected;
  for (int t = 0; t < kThreads; ++t) expected.push_back(Work(12 + t % 2, cpus[t % 4], 100 + t));
  for (int t = 0; t < kThreads; ++t) expected.push_back(Work(1 + t, cpus[t % 4], 200 + t));

  std::vector<std::vector<uint8_t>> got(expected.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &got, &cpus] {
      for (int round = 0; round < 2; ++round) {
        got[t] = Work(12 + t % 2, cpus[t % 4], 100 + t);  // types 12 and 13 share their tables
        got[kThreads + t] = Work(1 + t, cpus[t % 4], 200 + t);
      }
    });
  for (std::thread& th : threads) th.join();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << "work item " << i;
}

TEST(Threads, FirstUseOfTablesRacesSafely) {
  // Fresh objects started together: whichever thread builds a table first,
  // everyone reads a complete one.
  std::vector<std::vector<uint8_t>> got(6);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) threads.emplace_back([t, &got] { got[t] = Work(t % 2 ? 13 : 12, 15, 7); });
  for (std::thread& th : threads) th.join();
  for (int t = 2; t < 6; ++t) EXPECT_TRUE(got[t] == got[t % 2]) << t;
}

}  // namespace
