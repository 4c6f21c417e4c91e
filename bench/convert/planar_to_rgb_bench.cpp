// Planar 4:2:0 -> packed RGB: each function at three frame sizes, next to a
// memcpy of the same output bytes and (when installed) the libyuv function
// that does the same job.  Counters: x_memcpy = ours / memcpy, x_<peer> =
// ours / peer, both from the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "convert/yv12_to_rgb_kernels.h"
#include "frame/cpu.h"

#if defined(ZC_HAVE_LIBYUV)
#include <libyuv.h>
#endif

namespace {

struct Size { int w, h; };
const Size kSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};

struct Frame {
  int w, h, cw, ch;
  std::vector<uint8_t> y, u, v, dst, copySrc;
  Frame(int width, int height)
      : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2),
        y(static_cast<size_t>(w) * h), u(static_cast<size_t>(cw) * ch), v(u.size()),
        dst(static_cast<size_t>(w) * h * 4), copySrc(dst.size()) {
    uint32_t s = 12345;
    auto next = [&s] { s = s * 1664525u + 1013904223u; return static_cast<uint8_t>(s >> 24); };
    for (auto& b : y) b = next();
    for (auto& b : u) b = next();
    for (auto& b : v) b = next();
    for (auto& b : copySrc) b = next();
  }
};

Frame& FrameFor(int w, int h) {
  static std::map<std::pair<int, int>, Frame> frames;
  auto it = frames.find({w, h});
  if (it == frames.end()) it = frames.emplace(std::make_pair(w, h), Frame(w, h)).first;
  return it->second;
}

// Seconds per iteration of the reference runs, by name.
std::map<std::string, double>& Reference() {
  static std::map<std::string, double> ref;
  return ref;
}

std::string SizeName(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// Runs body in the benchmark loop; returns wall seconds per iteration.
template <class Body>
double Timed(benchmark::State& state, Body body) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count() / static_cast<double>(state.iterations());
}

void SetRates(benchmark::State& state, const Frame& f, int bytes) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.w) * f.h);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.w) * f.h * bytes);
}

void RatioCounter(benchmark::State& state, const std::string& counter, const std::string& key, double ours) {
  auto it = Reference().find(key);
  if (it != Reference().end() && it->second > 0) state.counters[counter] = ours / it->second;
}

typedef void (*PublicFn)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                         int, int);

struct Function {
  const char* name;
  PublicFn fn;
  zc::Yv12RgbRowFn zc::Yv12RgbKernels::*kernel;
  int bytes;
  const char* peer;    // libyuv function of the same job
  const char* peer2;   // a second comparison, or nullptr
};

const Function kFunctions[] = {
    {"YV12ToXRGB", &YV12ToXRGB, &zc::Yv12RgbKernels::xrgb, 4, "I420ToARGB", nullptr},
    {"YV12ToRGBX", &YV12ToRGBX, &zc::Yv12RgbKernels::rgbx, 4, "I420ToARGB", nullptr},
    {"YV12ToXBGR", &YV12ToXBGR, &zc::Yv12RgbKernels::xbgr, 4, "I420ToARGB", nullptr},
    {"YV12ToRGB555", &YV12ToRGB555, &zc::Yv12RgbKernels::rgb555, 2, "I420ToRGB565Dither", "I420ToARGB1555"},
    {"YV12ToRGB565", &YV12ToRGB565, &zc::Yv12RgbKernels::rgb565, 2, "I420ToRGB565Dither", "I420ToRGB565"},
    {"MMXYV12ToRGB32", &MMXYV12ToRGB32, &zc::Yv12RgbKernels::rgb32, 4, "I420ToARGB", nullptr},
    {"MMXYV12ToRGB24", &MMXYV12ToRGB24, &zc::Yv12RgbKernels::rgb24, 3, "I420ToRGB24", nullptr},
};

void RegisterMemcpy(const Size& s, int bytes) {
  const std::string key = "memcpy" + std::to_string(bytes) + "/" + SizeName(s);
  benchmark::RegisterBenchmark(key.c_str(), [s, bytes, key](benchmark::State& state) {
    Frame& f = FrameFor(s.w, s.h);
    const size_t n = static_cast<size_t>(f.w) * f.h * bytes;
    Reference()[key] = Timed(state, [&] { std::memcpy(f.dst.data(), f.copySrc.data(), n); });
    SetRates(state, f, bytes);
  });
}

#if defined(ZC_HAVE_LIBYUV)
const uint8_t kDither4x4[16] = {0, 4, 1, 5, 6, 2, 7, 3, 1, 5, 0, 4, 7, 3, 6, 2};

void RunPeer(const std::string& name, Frame& f) {
  uint8_t* d = f.dst.data();
  if (name == "I420ToARGB") {
    libyuv::I420ToARGB(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, d, f.w * 4, f.w, f.h);
  } else if (name == "I420ToRGB24") {
    libyuv::I420ToRGB24(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, d, f.w * 3, f.w, f.h);
  } else if (name == "I420ToRGB565") {
    libyuv::I420ToRGB565(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, d, f.w * 2, f.w, f.h);
  } else if (name == "I420ToARGB1555") {
    libyuv::I420ToARGB1555(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, d, f.w * 2, f.w, f.h);
  } else if (name == "I420ToRGB565Dither") {
    libyuv::I420ToRGB565Dither(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, d, f.w * 2, kDither4x4,
                               f.w, f.h);
  }
}

void RegisterPeer(const Size& s, const std::string& name, int bytes) {
  const std::string key = "libyuv::" + name + "/" + SizeName(s);
  benchmark::RegisterBenchmark(key.c_str(), [s, name, bytes, key](benchmark::State& state) {
    Frame& f = FrameFor(s.w, s.h);
    Reference()[key] = Timed(state, [&] { RunPeer(name, f); });
    SetRates(state, f, bytes);
  });
}
#endif

void RegisterOurs(const Size& s, const Function& fn) {
  const std::string base = std::string(fn.name) + "/" + SizeName(s);
  const std::string memKey = "memcpy" + std::to_string(fn.bytes) + "/" + SizeName(s);
  const std::string peerKey = std::string("libyuv::") + fn.peer + "/" + SizeName(s);
  const std::string peer2Key = fn.peer2 ? std::string("libyuv::") + fn.peer2 + "/" + SizeName(s) : "";
  const std::string peerCounter = std::string("x_") + fn.peer;
  const std::string peer2Counter = fn.peer2 ? std::string("x_") + fn.peer2 : "";
  benchmark::RegisterBenchmark(base.c_str(), [=](benchmark::State& state) {
    Frame& f = FrameFor(s.w, s.h);
    const double t = Timed(state, [&] {
      fn.fn(f.dst.data(), f.w * fn.bytes, f.y.data(), f.u.data(), f.v.data(), f.w, f.cw, f.w, f.h, 0);
    });
    SetRates(state, f, fn.bytes);
    RatioCounter(state, "x_memcpy", memKey, t);
    RatioCounter(state, peerCounter, peerKey, t);
    if (fn.peer2) RatioCounter(state, peer2Counter, peer2Key, t);
  });
  // The kernel levels below the chosen one, for reference.
  const zc::SimdLevel best = zc::DetectSimdLevel();
  for (int l = 0; l < static_cast<int>(best); ++l) {
    const zc::SimdLevel level = static_cast<zc::SimdLevel>(l);
    const char* levelName = level == zc::SimdLevel::kPlain ? "plain" : "sse2";
    const std::string name = base + "/" + levelName;
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
      Frame& f = FrameFor(s.w, s.h);
      const zc::Yv12RgbRowFn row = zc::Yv12RgbKernelsFor(level).*fn.kernel;
      const double t = Timed(state, [&] {
        zc::Yv12ToRgbPicture(row, f.dst.data(), f.w * fn.bytes, f.y.data(), f.u.data(), f.v.data(), f.w, f.cw,
                             f.w, f.h, 0);
      });
      SetRates(state, f, fn.bytes);
      RatioCounter(state, "x_memcpy", memKey, t);
    });
  }
}

int RegisterAll() {
  for (const Size& s : kSizes) {
    for (int bytes : {4, 3, 2}) RegisterMemcpy(s, bytes);
#if defined(ZC_HAVE_LIBYUV)
    RegisterPeer(s, "I420ToARGB", 4);
    RegisterPeer(s, "I420ToRGB24", 3);
    RegisterPeer(s, "I420ToRGB565", 2);
    RegisterPeer(s, "I420ToARGB1555", 2);
    RegisterPeer(s, "I420ToRGB565Dither", 2);
#endif
    for (const Function& fn : kFunctions) RegisterOurs(s, fn);
  }
  return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
