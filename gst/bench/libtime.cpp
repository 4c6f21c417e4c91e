// Per-frame time of the library calls the zetconv elements make, on
// 1280x720 frames (the elements' benchmark pipelines use the same sizes):
// the floor an element's per-frame time is compared with.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZetConv2.h"

namespace {

const int W = 1280, H = 720;

template <typename F>
double MsPerFrame(int frames, F&& f) {
  f(0);  // warm-up: tables, first allocations
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) f(i);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms / frames < best) best = ms / frames;
  }
  return best;
}

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// A smooth picture with mild noise, so the noise filter does real work.
std::vector<uint8_t> Clip420(int i) {
  std::vector<uint8_t> v(static_cast<size_t>(W) * H * 3 / 2);
  std::mt19937 rng(i);
  for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<uint8_t>(((k % W) / 5 + (k / W) / 3 + 2 * i + rng() % 7) & 255);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::string only = argc > 2 ? argv[2] : "";
  auto want = [&](const char* name) { return only.empty() || only == name; };

  std::vector<uint8_t> bgrx = Random(static_cast<size_t>(W) * H * 4, 1), i420 = Random(static_cast<size_t>(W) * H * 3 / 2, 2);
  std::vector<uint8_t> outPacked(bgrx.size()), outPlanar(i420.size());
  uint8_t *y = outPlanar.data(), *u = y + W * H, *v = u + W * H / 4;
  if (want("convert-to-i420"))
    std::printf("convert-to-i420 %.3f\n", MsPerFrame(frames, [&](int) {
                  MMXRGB32ToYV12(bgrx.data(), W * 4, y, u, v, W, W / 2, W, H, 0);
                }));
  if (want("convert-from-i420"))
    std::printf("convert-from-i420 %.3f\n", MsPerFrame(frames, [&](int) {
                  MMXYV12ToRGB32(outPacked.data(), W * 4, i420.data(), i420.data() + W * H,
                                 i420.data() + W * H * 5 / 4, W, W / 2, W, H, 0);
                }));
  if (want("scale-i420")) {
    CYV12Resampler r;
    std::vector<uint8_t> dst(640 * 360 * 3 / 2);
    std::printf("scale-i420 %.3f\n", MsPerFrame(frames, [&](int) { r.Resize(i420.data(), W, H, dst.data(), 640, 360); }));
  }
  if (want("scale-bgrx")) {
    CNewScale s;
    s.Init(W, H, 640, 360, 4);
    std::vector<uint8_t> dst(640 * 360 * 4);
    std::printf("scale-bgrx %.3f\n", MsPerFrame(frames, [&](int) { s.Scale(bgrx.data(), W * 4, dst.data()); }));
  }
  if (want("denoise")) {
    std::vector<std::vector<uint8_t>> clip;
    for (int i = 0; i < 8; ++i) clip.push_back(Clip420(i));
    CVideoFilter f((GetCpuFeatures() & 8) ? 1 : 0, 0);
    std::vector<uint8_t> block(clip[0].size());
    std::printf("denoise %.3f\n", MsPerFrame(frames, [&](int i) {
                  std::memcpy(block.data(), clip[i % 8].data(), block.size());  // the frame arrives
                  f.DoSpaceFilter(block.data(), W, H);
                  f.DoTempalFilter(block.data(), W, H, E_ColorType_YV12);
                }));
  }
  if (want("effect") || want("overlay")) {
    std::vector<uint8_t> m0 = Random(256 * 256 * 4, 3), m1 = Random(256 * 256 * 4, 4);
    tagBITMAP b0{0, 256, 256, 1024, 1, 32, m0.data()}, b1{0, 256, 256, 1024, 1, 32, m1.data()};
    std::vector<tagBITMAP*> list{&b0, &b1};
    std::vector<uint8_t> frame = bgrx;
    if (want("effect")) {
      CDFSFilter fx;
      fx.Initial(DFS::Filter6, &list, 256, 256);
      std::printf("effect %.3f\n", MsPerFrame(frames, [&](int) { fx.DoFilter(frame.data(), W, H); }));
    }
    if (want("overlay")) {
      CVideoBgMgr bg;
      bg.Initial(&list, 256, 256);
      std::printf("overlay %.3f\n", MsPerFrame(frames, [&](int i) { bg.Do(frame.data(), i, W, H); }));
    }
  }
  return 0;
}
