// Packed -> planar 4:2:0, planar 4:2:0 -> packed 4:2:2, and repacking to
// RGB32: each function at four frame sizes (176x144 stays in cache), next to
// a memcpy of the packed side's bytes (for repacking, the RGB32 output) and,
// when installed, the libyuv function of the same job.
// Counters: x_memcpy = ours / memcpy, x_<peer> = ours / peer, both timed
// call for call in the same loop, each right after the same memcpy; so are
// the kernel levels below the chosen one, listed for reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "convert/rgb_repack_kernels.h"
#include "convert/rgb_to_yv12_kernels.h"
#include "convert/yuv422_kernels.h"
#include "frame/cpu.h"
#include "support/levels.h"

#if defined(ZC_HAVE_LIBYUV)
#include <libyuv.h>
#endif

namespace {

struct Size { int w, h; };
const Size kSizes[] = {{176, 144}, {640, 480}, {1280, 720}, {1920, 1080}};

std::string SizeName(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// One frame's buffers: a packed picture of up to 4 bytes per pixel, a second
// one to write into, and the three planes.
struct Frame {
  int w, h, cw, ch;
  std::vector<uint8_t> packed, out, y, u, v;
  Frame(int width, int height)
      : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2),
        packed(static_cast<size_t>(w) * h * 4), out(packed.size()), y(static_cast<size_t>(w) * h),
        u(static_cast<size_t>(cw) * ch), v(u.size()) {
    uint32_t s = 2468;
    auto next = [&s] { s = s * 1664525u + 1013904223u; return static_cast<uint8_t>(s >> 24); };
    for (auto& b : packed) b = next();
    for (auto& b : y) b = next();
    for (auto& b : u) b = next();
    for (auto& b : v) b = next();
  }
  const uint16_t* words() const { return reinterpret_cast<const uint16_t*>(packed.data()); }
};

Frame& FrameFor(const Size& s) {
  static std::map<std::pair<int, int>, Frame> frames;
  auto it = frames.find({s.w, s.h});
  if (it == frames.end()) it = frames.emplace(std::make_pair(s.w, s.h), Frame(s.w, s.h)).first;
  return it->second;
}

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

void SetRates(benchmark::State& state, const Frame& f, int packedBytes) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.w) * f.h);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.w) * f.h * packedBytes);
}

enum class Group { kToPlanar, kToPacked, kRepack };

struct Function {
  const char* name;
  Group group;
  int packedBytes;  // bytes per pixel of the packed side (source for repacking: destination)
  const char* peer;
  const char* peer2;  // the peer of the same byte order, or nullptr
};

const Function kFunctions[] = {
    {"XRGBToYV12", Group::kToPlanar, 4, "ARGBToI420", "BGRAToI420"},
    {"RGBXToYV12", Group::kToPlanar, 4, "ARGBToI420", "ABGRToI420"},
    {"XBGRToYV12", Group::kToPlanar, 4, "ARGBToI420", "RGBAToI420"},
    {"RGB555ToYV12", Group::kToPlanar, 2, "ARGB1555ToI420", nullptr},
    {"RGB565ToYV12", Group::kToPlanar, 2, "RGB565ToI420", nullptr},
    {"MMXRGB32ToYV12", Group::kToPlanar, 4, "ARGBToI420", nullptr},
    {"MMXRGB24ToYV12", Group::kToPlanar, 3, "RGB24ToI420", nullptr},
    {"MMXUYVYToYV12", Group::kToPlanar, 2, "UYVYToI420", nullptr},
    {"MMXYUY2ToYV12", Group::kToPlanar, 2, "YUY2ToI420", nullptr},
    {"MMXYV12ToUYVY", Group::kToPacked, 2, "I420ToUYVY", nullptr},
    {"MMXYV12ToYUY2", Group::kToPacked, 2, "I420ToYUY2", nullptr},
    {"RGB555ToRGB32", Group::kRepack, 4, "ARGB1555ToARGB", nullptr},
    {"RGB565ToRGB32", Group::kRepack, 4, "RGB565ToARGB", nullptr},
    {"RGB24ToRGB32", Group::kRepack, 4, "RGB24ToARGB", nullptr},
};

// Runs a function through the kernels of one level (the public functions'
// own picture loops).
void RunLevel(const std::string& name, zc::SimdLevel level, Frame& f) {
  const zc::RgbYv12Kernels& rk = zc::RgbYv12KernelsFor(level);
  const zc::Yuv422Kernels& yk = zc::Yuv422KernelsFor(level);
  const zc::RgbRepackKernels& pk = zc::RgbRepackKernelsFor(level);
  zc::PackedYv12RowFn toPlanar = nullptr;
  int bytes = 4;
  if (name == "XRGBToYV12") toPlanar = rk.xrgb;
  if (name == "RGBXToYV12") toPlanar = rk.rgbx;
  if (name == "XBGRToYV12") toPlanar = rk.xbgr;
  if (name == "MMXRGB32ToYV12") toPlanar = rk.rgb32;
  if (name == "RGB555ToYV12") toPlanar = rk.rgb555, bytes = 2;
  if (name == "RGB565ToYV12") toPlanar = rk.rgb565, bytes = 2;
  if (name == "MMXRGB24ToYV12") toPlanar = rk.rgb24, bytes = 3;
  if (name == "MMXUYVYToYV12") toPlanar = yk.uyvyToYv12, bytes = 2;
  if (name == "MMXYUY2ToYV12") toPlanar = yk.yuy2ToYv12, bytes = 2;
  if (toPlanar) {
    zc::PackedToYv12Picture(toPlanar, f.packed.data(), f.w * bytes, f.y.data(), f.u.data(), f.v.data(), f.w, f.cw,
                            f.w, f.h, 0);
  } else if (name == "MMXYV12ToUYVY" || name == "MMXYV12ToYUY2") {
    zc::Yv12ToPackedPicture(name == "MMXYV12ToUYVY" ? yk.yv12ToUyvy : yk.yv12ToYuy2, f.out.data(), 2 * f.w,
                            f.y.data(), f.u.data(), f.v.data(), f.w, f.cw, f.w, f.h, 0);
  } else if (name == "RGB555ToRGB32" || name == "RGB565ToRGB32") {
    zc::WordsToRgb32Picture(name == "RGB555ToRGB32" ? pk.rgb555 : pk.rgb565, f.words(), f.out.data(), f.w, f.h);
  } else if (name == "RGB24ToRGB32") {
    zc::Rgb24ToRgb32Picture(pk.rgb24, f.packed.data(), f.out.data(), f.w, f.h, 0);
  }
}

// The public function itself.
void RunPublic(const std::string& name, Frame& f) {
  uint8_t* y = f.y.data();
  uint8_t* u = f.u.data();
  uint8_t* v = f.v.data();
  const uint8_t* s = f.packed.data();
  const int w = f.w, h = f.h, cw = f.cw;
  if (name == "XRGBToYV12") XRGBToYV12(s, 4 * w, y, u, v, w, cw, w, h, 0);
  if (name == "RGBXToYV12") RGBXToYV12(s, 4 * w, y, u, v, w, cw, w, h, 0);
  if (name == "XBGRToYV12") XBGRToYV12(s, 4 * w, y, u, v, w, cw, w, h, 0);
  if (name == "RGB555ToYV12") RGB555ToYV12(s, 2 * w, y, u, v, w, cw, w, h, 0);
  if (name == "RGB565ToYV12") RGB565ToYV12(s, 2 * w, y, u, v, w, cw, w, h, 0);
  if (name == "MMXRGB32ToYV12") MMXRGB32ToYV12(s, 4 * w, y, u, v, w, cw, w, h, 0);
  if (name == "MMXRGB24ToYV12") MMXRGB24ToYV12(s, 3 * w, y, u, v, w, cw, w, h, 0);
  if (name == "MMXUYVYToYV12") MMXUYVYToYV12(s, 2 * w, y, u, v, w, cw, w, h, 0);
  if (name == "MMXYUY2ToYV12") MMXYUY2ToYV12(s, 2 * w, y, u, v, w, cw, w, h, 0);
  if (name == "MMXYV12ToUYVY") MMXYV12ToUYVY(f.out.data(), 2 * w, y, u, v, w, cw, w, h, 0);
  if (name == "MMXYV12ToYUY2") MMXYV12ToYUY2(f.out.data(), 2 * w, y, u, v, w, cw, w, h, 0);
  if (name == "RGB555ToRGB32") RGB555ToRGB32(f.words(), f.out.data(), w, h);
  if (name == "RGB565ToRGB32") RGB565ToRGB32(f.words(), f.out.data(), w, h);
  if (name == "RGB24ToRGB32") RGB24ToRGB32(s, f.out.data(), w, h, 0);
}

#if defined(ZC_HAVE_LIBYUV)
void RunPeer(const std::string& name, Frame& f) {
  uint8_t* y = f.y.data();
  uint8_t* u = f.u.data();
  uint8_t* v = f.v.data();
  const uint8_t* s = f.packed.data();
  const int w = f.w, h = f.h, cw = f.cw;
  if (name == "ARGBToI420") libyuv::ARGBToI420(s, 4 * w, y, w, u, cw, v, cw, w, h);
  if (name == "BGRAToI420") libyuv::BGRAToI420(s, 4 * w, y, w, u, cw, v, cw, w, h);
  if (name == "ABGRToI420") libyuv::ABGRToI420(s, 4 * w, y, w, u, cw, v, cw, w, h);
  if (name == "RGBAToI420") libyuv::RGBAToI420(s, 4 * w, y, w, u, cw, v, cw, w, h);
  if (name == "RGB24ToI420") libyuv::RGB24ToI420(s, 3 * w, y, w, u, cw, v, cw, w, h);
  if (name == "RGB565ToI420") libyuv::RGB565ToI420(s, 2 * w, y, w, u, cw, v, cw, w, h);
  if (name == "ARGB1555ToI420") libyuv::ARGB1555ToI420(s, 2 * w, y, w, u, cw, v, cw, w, h);
  if (name == "YUY2ToI420") libyuv::YUY2ToI420(s, 2 * w, y, w, u, cw, v, cw, w, h);
  if (name == "UYVYToI420") libyuv::UYVYToI420(s, 2 * w, y, w, u, cw, v, cw, w, h);
  if (name == "I420ToYUY2") libyuv::I420ToYUY2(y, w, u, cw, v, cw, f.out.data(), 2 * w, w, h);
  if (name == "I420ToUYVY") libyuv::I420ToUYVY(y, w, u, cw, v, cw, f.out.data(), 2 * w, w, h);
  if (name == "RGB565ToARGB") libyuv::RGB565ToARGB(s, 2 * w, f.out.data(), 4 * w, w, h);
  if (name == "ARGB1555ToARGB") libyuv::ARGB1555ToARGB(s, 2 * w, f.out.data(), 4 * w, w, h);
  if (name == "RGB24ToARGB") libyuv::RGB24ToARGB(s, 3 * w, f.out.data(), 4 * w, w, h);
}

void RegisterPeer(const Size& s, const std::string& name, int packedBytes) {
  const std::string key = "libyuv::" + name + "/" + SizeName(s);
  benchmark::RegisterBenchmark(key.c_str(), [s, name, packedBytes](benchmark::State& state) {
    Frame& f = FrameFor(s);
    Timed(state, [&] { RunPeer(name, f); });
    SetRates(state, f, packedBytes);
  });
}
#endif

// memcpy of the packed side's bytes: the memory ceiling.
void RegisterMemcpy(const Size& s, int bytes) {
  const std::string key = "memcpy_packed" + std::to_string(bytes) + "/" + SizeName(s);
  benchmark::RegisterBenchmark(key.c_str(), [s, bytes](benchmark::State& state) {
    Frame& f = FrameFor(s);
    const size_t n = static_cast<size_t>(f.w) * f.h * bytes;
    Timed(state, [&] { std::memcpy(f.out.data(), f.packed.data(), n); });
    SetRates(state, f, bytes);
  });
}

template <class Body>
double Seconds(Body body) {
  const auto t0 = std::chrono::steady_clock::now();
  body();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Ours, timed alone (manual time), and in the same loop, call for call, the
// peers and the memcpy: the ratios compare runs under the same machine load.
// Each function runs right after a memcpy over the same frame: what the
// previous pass leaves in the core's cache is worth a few per cent on frames
// of a few megabytes, so every contender gets the same one.
template <class Body>
void TimeAgainstPeers(benchmark::State& state, Frame& f, const Function& fn, Body ours) {
  const size_t n = static_cast<size_t>(f.w) * f.h * fn.packedBytes;
  double sum = 0, mem = 0, peer = 0, peer2 = 0;
  for (auto _ : state) {
    mem += Seconds([&] { std::memcpy(f.out.data(), f.packed.data(), n); });
    const double t = Seconds(ours);
    state.SetIterationTime(t);
    sum += t;
#if defined(ZC_HAVE_LIBYUV)
    std::memcpy(f.out.data(), f.packed.data(), n);
    peer += Seconds([&] { RunPeer(fn.peer, f); });
    if (fn.peer2) {
      std::memcpy(f.out.data(), f.packed.data(), n);
      peer2 += Seconds([&] { RunPeer(fn.peer2, f); });
    }
#endif
  }
  SetRates(state, f, fn.packedBytes);
  if (mem > 0) state.counters["x_memcpy"] = sum / mem;
  if (peer > 0) state.counters[std::string("x_") + fn.peer] = sum / peer;
  if (peer2 > 0) state.counters[std::string("x_") + fn.peer2] = sum / peer2;
}

// The public function, and the kernel levels below the chosen one for
// reference, each measured the same way.
void RegisterOurs(const Size& s, const Function& fn) {
  const std::string base = std::string(fn.name) + "/" + SizeName(s);
  const std::string name = fn.name;
  benchmark::RegisterBenchmark(base.c_str(), [=](benchmark::State& state) {
    Frame& f = FrameFor(s);
    TimeAgainstPeers(state, f, fn, [&] { RunPublic(name, f); });
  })->UseManualTime();
  // The table levels below the chosen one, for reference.
  for (const zc::SimdLevel level : zctest::TableLevels(zc::RgbYv12KernelsFor, true)) {
    if (level == zc::BestSimdLevel()) continue;
    const std::string lname = base + "/" + zc::SimdLevelName(level);
    benchmark::RegisterBenchmark(lname.c_str(), [=](benchmark::State& state) {
      Frame& f = FrameFor(s);
      TimeAgainstPeers(state, f, fn, [&] { RunLevel(name, level, f); });
    })->UseManualTime();
  }
}

int RegisterAll() {
  for (const Size& s : kSizes) {
    for (int bytes : {4, 3, 2}) RegisterMemcpy(s, bytes);
#if defined(ZC_HAVE_LIBYUV)
    const char* peers[][2] = {{"ARGBToI420", "4"},     {"BGRAToI420", "4"},     {"ABGRToI420", "4"},
                              {"RGBAToI420", "4"},     {"RGB24ToI420", "3"},    {"RGB565ToI420", "2"},
                              {"ARGB1555ToI420", "2"}, {"YUY2ToI420", "2"},     {"UYVYToI420", "2"},
                              {"I420ToYUY2", "2"},     {"I420ToUYVY", "2"},     {"RGB565ToARGB", "4"},
                              {"ARGB1555ToARGB", "4"}, {"RGB24ToARGB", "4"}};
    for (const auto& p : peers) RegisterPeer(s, p[0], p[1][0] - '0');
#endif
    for (const Function& fn : kFunctions) RegisterOurs(s, fn);
  }
  return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
