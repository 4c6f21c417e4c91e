// Planar 4:2:0 -> packed RGB: each function at three frame sizes, next to a
// memcpy of the same output bytes and (when installed) the libyuv function
// that does the same job.
//
// Counters: x_memcpy = ours / memcpy and x_<peer> = ours / peer.  Each ratio
// is measured in place by alternating short blocks of both calls and taking
// the fastest block of each, so a load change on the machine during the run
// moves both sides alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "convert/yv12_to_rgb_kernels.h"
#include "frame/cpu.h"
#include "support/levels.h"

#if defined(ZC_HAVE_LIBYUV)
#include <libyuv.h>
#endif

namespace {

// Times planar-to-RGB conversions beside copies and libyuv. Closures are registered with the
// benchmark library while static objects are initialized and run later. Each fetches its picture
// from a cache shared by benchmarks of the same size, so dst holds whatever the last call wrote.
// Conversions and copies are wrapped as a Call with their arguments bound, so one object can go
// first to Run for the reported time and then to PairedRatio for the counters.
struct Size { int w, h; };
const Size kSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};

// Members are initialized in declaration order, and v and copySrc take their sizes from u and dst,
// so those must stay declared first. dst and copySrc have 4 bytes per pixel, the widest output
// here, so the narrower formats fit too. Chroma sizes round up: a width of 5 would give cw = 3.
struct Frame {
  int w, h, cw, ch;
  std::vector<uint8_t> y, u, v, dst, copySrc;
  Frame(int width, int height)
      : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2),
        y(static_cast<size_t>(w) * h), u(static_cast<size_t>(cw) * ch), v(u.size()),
        dst(static_cast<size_t>(w) * h * 4), copySrc(dst.size()) {
    uint32_t s = 12345;
    // The fixed seed repeats the same bytes on each run. The top byte is used because the low bits
    // of a generator modulo 2^32 have short periods; bit 0 merely alternates.
    auto next = [&s] { s = s * 1664525u + 1013904223u; return static_cast<uint8_t>(s >> 24); };
    for (auto& b : y) b = next();
    for (auto& b : u) b = next();
    for (auto& b : v) b = next();
    for (auto& b : copySrc) b = next();
  }
};

Frame& FrameFor(int w, int h) {
  // Map nodes do not move on insertion, so a returned reference stays valid while later sizes are
  // added. A frame is built on its first request, before the caller's timed loop.
  static std::map<std::pair<int, int>, Frame> frames;
  auto it = frames.find({w, h});
  if (it == frames.end()) it = frames.emplace(std::make_pair(w, h), Frame(w, h)).first;
  return it->second;
}

std::string SizeName(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

typedef std::function<void()> Call;

double SecondsPerCall(const Call& call, int n) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    call();
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

// ours / other from alternating blocks of about 2 ms, fastest block of each.
double PairedRatio(const Call& ours, const Call& other) {
  // One trial call sets the block length: 0.5 ms gives n = 4, while a call slower than 2 ms
  // truncates to 0 and is raised to 1. The 1e-7 floor avoids a division by zero and caps n near
  // 20000. The other call uses the same n, so its blocks may last longer or shorter.
  const int n = std::max(1, static_cast<int>(0.002 / std::max(SecondsPerCall(ours, 1), 1e-7)));
  double a = 1e30, b = 1e30;
  for (int rep = 0; rep < 7; ++rep) {
    a = std::min(a, SecondsPerCall(ours, n));
    b = std::min(b, SecondsPerCall(other, n));
  }
  return a / b;
}

void Run(benchmark::State& state, const Call& call, const Frame& f, int bytes) {
  for (auto _ : state) {
    call();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.w) * f.h);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.w) * f.h * bytes);
}

Call Memcpy(Frame& f, int bytes) {
  const size_t n = static_cast<size_t>(f.w) * f.h * bytes;
  // The closure refers to the frame, which must outlive it; n must stay within the 4 bytes per
  // pixel that both buffers hold.
  return [&f, n] { std::memcpy(f.dst.data(), f.copySrc.data(), n); };
}

#if defined(ZC_HAVE_LIBYUV)
const uint8_t kDither4x4[16] = {0, 4, 1, 5, 6, 2, 7, 3, 1, 5, 0, 4, 7, 3, 6, 2};

Call Peer(const std::string& name, Frame& f) {
  if (name == "I420ToARGB")
    return [&f] {
      libyuv::I420ToARGB(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, f.dst.data(), f.w * 4, f.w, f.h);
    };
  if (name == "I420ToRGB24")
    return [&f] {
      libyuv::I420ToRGB24(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, f.dst.data(), f.w * 3, f.w, f.h);
    };
  if (name == "I420ToRGB565")
    return [&f] {
      libyuv::I420ToRGB565(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, f.dst.data(), f.w * 2, f.w, f.h);
    };
  if (name == "I420ToARGB1555")
    return [&f] {
      libyuv::I420ToARGB1555(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, f.dst.data(), f.w * 2, f.w,
                             f.h);
    };
  // Reached by any name not matched above, so a new peer needs its own branch before this one.
  return [&f] {
    libyuv::I420ToRGB565Dither(f.y.data(), f.w, f.u.data(), f.cw, f.v.data(), f.cw, f.dst.data(), f.w * 2,
                               kDither4x4, f.w, f.h);
  };
}
#endif

typedef void (*PublicFn)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                         int, int);

struct Function {
  const char* name;
  PublicFn fn;
  // A pointer to a table member, not to a function, so one entry can select the matching row
  // function from the table of whichever level is measured.
  zc::Yv12RgbRowFn zc::Yv12RgbKernels::*kernel;
  int bytes;
  std::vector<std::string> peers;  // libyuv functions of the same job
};

const Function kFunctions[] = {
    {"YV12ToXRGB", &YV12ToXRGB, &zc::Yv12RgbKernels::xrgb, 4, {"I420ToARGB"}},
    {"YV12ToRGBX", &YV12ToRGBX, &zc::Yv12RgbKernels::rgbx, 4, {"I420ToARGB"}},
    {"YV12ToXBGR", &YV12ToXBGR, &zc::Yv12RgbKernels::xbgr, 4, {"I420ToARGB"}},
    {"YV12ToRGB555", &YV12ToRGB555, &zc::Yv12RgbKernels::rgb555, 2, {"I420ToRGB565Dither", "I420ToARGB1555"}},
    {"YV12ToRGB565", &YV12ToRGB565, &zc::Yv12RgbKernels::rgb565, 2, {"I420ToRGB565Dither", "I420ToRGB565"}},
    {"MMXYV12ToRGB32", &MMXYV12ToRGB32, &zc::Yv12RgbKernels::rgb32, 4, {"I420ToARGB"}},
    {"MMXYV12ToRGB24", &MMXYV12ToRGB24, &zc::Yv12RgbKernels::rgb24, 3, {"I420ToRGB24"}},
};

void RegisterReferences(const Size& s) {
  for (int bytes : {4, 3, 2}) {
    const std::string name = "memcpy" + std::to_string(bytes) + "/" + SizeName(s);
    benchmark::RegisterBenchmark(name.c_str(), [s, bytes](benchmark::State& state) {
      Frame& f = FrameFor(s.w, s.h);
      Run(state, Memcpy(f, bytes), f, bytes);
    });
  }
#if defined(ZC_HAVE_LIBYUV)
  const std::pair<const char*, int> peers[] = {{"I420ToARGB", 4},     {"I420ToRGB24", 3},
                                               {"I420ToRGB565", 2},   {"I420ToARGB1555", 2},
                                               {"I420ToRGB565Dither", 2}};
  for (const auto& p : peers) {
    const std::string peer = p.first;
    const int bytes = p.second;
    const std::string name = "libyuv::" + peer + "/" + SizeName(s);
    benchmark::RegisterBenchmark(name.c_str(), [s, peer, bytes](benchmark::State& state) {
      Frame& f = FrameFor(s.w, s.h);
      Run(state, Peer(peer, f), f, bytes);
    });
  }
#endif
}

void RegisterOurs(const Size& s, const Function& fn) {
  const std::string base = std::string(fn.name) + "/" + SizeName(s);
  // Capturing fn by reference works because it names an element of the static kFunctions; the
  // closure runs after this function has returned.
  benchmark::RegisterBenchmark(base.c_str(), [s, &fn](benchmark::State& state) {
    Frame& f = FrameFor(s.w, s.h);
    const Call ours = [&f, &fn] {
      fn.fn(f.dst.data(), f.w * fn.bytes, f.y.data(), f.u.data(), f.v.data(), f.w, f.cw, f.w, f.h, 0);
    };
    Run(state, ours, f, fn.bytes);
    // The ratios are taken after the reported loop has ended, so their extra calls do not enter
    // the reported time.
    state.counters["x_memcpy"] = PairedRatio(ours, Memcpy(f, fn.bytes));
#if defined(ZC_HAVE_LIBYUV)
    for (const std::string& peer : fn.peers) state.counters["x_" + peer] = PairedRatio(ours, Peer(peer, f));
#endif
  });
  // The kernel levels below the chosen one, for reference.
  for (const zc::SimdLevel level : zctest::TableLevels(zc::Yv12RgbKernelsFor, true)) {
    if (level == zc::BestSimdLevel()) continue;
    const std::string name = base + "/" + zc::SimdLevelName(level);
    benchmark::RegisterBenchmark(name.c_str(), [s, &fn, level](benchmark::State& state) {
      Frame& f = FrameFor(s.w, s.h);
      const zc::Yv12RgbRowFn row = zc::Yv12RgbKernelsFor(level).*fn.kernel;
      const Call call = [&f, &fn, row] {
        zc::Yv12ToRgbPicture(row, f.dst.data(), f.w * fn.bytes, f.y.data(), f.u.data(), f.v.data(), f.w, f.cw,
                             f.w, f.h, 0);
      };
      Run(state, call, f, fn.bytes);
    });
  }
}

int RegisterAll() {
  for (const Size& s : kSizes) {
    RegisterReferences(s);
    for (const Function& fn : kFunctions) RegisterOurs(s, fn);
  }
  return 0;
}

// Must stay below kFunctions: objects in one source file are initialized in order of definition,
// and that table holds strings built at run time.
const int kRegistered = RegisterAll();

}  // namespace
