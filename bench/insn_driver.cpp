// Runs one kernel at the plain or the vector level a given number of times on
// one small frame, for counting executed instructions under emulation
// (bench/insn_count.sh): the difference between two call counts is the
// kernel's own work.  Usage: zc_insn_driver KERNEL plain|vector CALLS
//                            zc_insn_driver --list
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "convert/rgb_repack_kernels.h"
#include "convert/rgb_to_yv12_kernels.h"
#include "convert/yuv422_kernels.h"
#include "convert/yv12_to_rgb_kernels.h"
#include "denoise/denoise_kernels.h"
#include "effects/effect_table.h"
#include "frame/cpu.h"
#include "overlay/overlay_kernels.h"
#include "scale/new_scale_kernels.h"
#include "scale/yv12_resampler_kernels.h"

namespace {

// The 256 x 16 picture is 4096 pixels, or 16384 bytes at four bytes a pixel, which is exactly the
// size of the packed buffer below. A larger picture needs no other change there, since Buffers
// derives its sizes from these two constants.
constexpr int kW = 256, kH = 16;  // conversions, blend, spatial filter
// 64 x 64 is again 4096 pixels, so the effects and the temporal filter report the same pixel count
// per call as the conversions.
constexpr int kFx = 64;           // effects and temporal filter: kFx x kFx

// Keeps the low byte of each generator draw. The seed is fixed and the mt19937 sequence is set by
// the standard, so two runs with different call counts start from identical data and their
// instruction counts can be subtracted.
std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The same closure serves both levels: the flag given to run selects the kernel table at call
// time. Most closures hold a raw pointer to Buffers, so a Job must not be run after its Buffers is
// gone.
struct Job {
  std::string name;
  long pixels;                            // per call
  std::function<void(bool vector)> run;  // one call
};

zc::SimdLevel Level(bool vector) { return vector ? zc::BestSimdLevel() : zc::SimdLevel::kPlain; }

// Buffers shared by the jobs: the largest pictures any of them uses.
struct Buffers {
  // packed holds 16384 random bytes and planes 6144. out starts as zeros and must hold the largest
  // result, a 32-bit picture of 16384 bytes; the enlarged plane of the resampler needs 384 * 24 =
  // 9216.
  std::vector<uint8_t> packed = Random(size_t{kW} * kH * 4, 1), planes = Random(size_t{kW} * kH * 3 / 2, 2),
                       out = std::vector<uint8_t>(size_t{kW} * kH * 4 + 64);
  uint8_t* y() { return planes.data(); }
  // The chroma planes follow the luma without gaps: this one starts at byte 4096, the next at 4096
  // * 5 / 4 = 5120, and that one ends at 6144, the end of planes.
  uint8_t* u() { return planes.data() + kW * kH; }
  uint8_t* v() { return planes.data() + kW * kH * 5 / 4; }
};

// Each table pairs a job name with a pointer to a member of a kernel table. The closure applies
// that pointer to the table of the requested level, so the table lookup is counted along with the
// kernel in every call.
void AddConversions(std::vector<Job>* jobs, Buffers* b) {
  using RY = zc::RgbYv12Kernels;
  // bytes is the size of a packed pixel and sets only the row pitch: three bytes give 768 per row,
  // four give 1024.
  const struct { const char* name; zc::PackedYv12RowFn RY::*k; int bytes; } toPlanar[] = {
      {"XRGBToYV12", &RY::xrgb, 4},         {"RGBXToYV12", &RY::rgbx, 4},   {"XBGRToYV12", &RY::xbgr, 4},
      {"RGB555ToYV12", &RY::rgb555, 2},     {"RGB565ToYV12", &RY::rgb565, 2},
      {"MMXRGB32ToYV12", &RY::rgb32, 4},    {"MMXRGB24ToYV12", &RY::rgb24, 3}};
  for (const auto& c : toPlanar) {
    // The table entry is captured by value because the array is local to this function, while the
    // closure runs later from main.
    jobs->push_back({c.name, long{kW} * kH, [b, c](bool vec) {
                       // Luma goes to out but chroma overwrites the two chroma planes of the
                       // shared input. That disturbs no other job, since main runs a single job
                       // per process.
                       zc::PackedToYv12Picture(zc::RgbYv12KernelsFor(Level(vec)).*c.k, b->packed.data(), kW * c.bytes,
                                               b->out.data(), b->u(), b->v(), kW, kW / 2, kW, kH, 0);
                     }});
  }
  using YR = zc::Yv12RgbKernels;
  const struct { const char* name; zc::Yv12RgbRowFn YR::*k; int bytes; } toRgb[] = {
      {"YV12ToXRGB", &YR::xrgb, 4},     {"YV12ToRGBX", &YR::rgbx, 4},         {"YV12ToXBGR", &YR::xbgr, 4},
      {"YV12ToRGB555", &YR::rgb555, 2}, {"YV12ToRGB565", &YR::rgb565, 2},
      {"MMXYV12ToRGB32", &YR::rgb32, 4}, {"MMXYV12ToRGB24", &YR::rgb24, 3}};
  for (const auto& c : toRgb) {
    jobs->push_back({c.name, long{kW} * kH, [b, c](bool vec) {
                       zc::Yv12ToRgbPicture(zc::Yv12RgbKernelsFor(Level(vec)).*c.k, b->out.data(), kW * c.bytes,
                                            b->y(), b->u(), b->v(), kW, kW / 2, kW, kH, 0);
                     }});
  }
  using K4 = zc::Yuv422Kernels;
  const struct { const char* name; zc::PackedYv12RowFn K4::*k; } from422[] = {
      {"MMXUYVYToYV12", &K4::uyvyToYv12}, {"MMXYUY2ToYV12", &K4::yuy2ToYv12}};
  for (const auto& c : from422) {
    jobs->push_back({c.name, long{kW} * kH, [b, c](bool vec) {
                       zc::PackedToYv12Picture(zc::Yuv422KernelsFor(Level(vec)).*c.k, b->packed.data(), kW * 2,
                                               b->out.data(), b->u(), b->v(), kW, kW / 2, kW, kH, 0);
                     }});
  }
  const struct { const char* name; zc::Yv12PackedRowFn K4::*k; } to422[] = {
      {"MMXYV12ToUYVY", &K4::yv12ToUyvy}, {"MMXYV12ToYUY2", &K4::yv12ToYuy2}};
  for (const auto& c : to422) {
    jobs->push_back({c.name, long{kW} * kH, [b, c](bool vec) {
                       zc::Yv12ToPackedPicture(zc::Yuv422KernelsFor(Level(vec)).*c.k, b->out.data(), kW * 2, b->y(),
                                               b->u(), b->v(), kW, kW / 2, kW, kH, 0);
                     }});
  }
  // The flag is captured by value and picks the row function inside the call. The random bytes are
  // read as 4096 16-bit words, the first half of packed.
  for (const bool is565 : {false, true}) {
    jobs->push_back({is565 ? "RGB565ToRGB32" : "RGB555ToRGB32", long{kW} * kH, [b, is565](bool vec) {
                       const zc::RgbRepackKernels& k = zc::RgbRepackKernelsFor(Level(vec));
                       zc::WordsToRgb32Picture(is565 ? k.rgb565 : k.rgb555,
                                               reinterpret_cast<const uint16_t*>(b->packed.data()), b->out.data(),
                                               kW, kH);
                     }});
  }
  jobs->push_back({"RGB24ToRGB32", long{kW} * kH, [b](bool vec) {
                     zc::Rgb24ToRgb32Picture(zc::RgbRepackKernelsFor(Level(vec)).rgb24, b->packed.data(),
                                             b->out.data(), kW, kH, 0);
                   }});
}

// CNewScale's two-tap pass (n bytes a pixel), enlarging kH rows to 2 kH.
void AddScalers(std::vector<Job>* jobs, Buffers* b) {
  // One job per pixel size. With count = 32 output positions and 64 pixels per line, each call
  // yields 2048 pixels.
  for (uint32_t n : {1u, 3u, 4u}) {
    const uint32_t count = 2 * kH, pixels = kW / 4;
    // Shared pointers keep the positions and weights alive after this function returns.
    // std::function needs a copyable closure, which rules out unique_ptr here.
    auto pos = std::make_shared<std::vector<uint32_t>>(count);
    auto w = std::make_shared<std::vector<uint16_t>>(2 * count);
    // A ratio of 0.5 is 16 source lines over 32 outputs. Each output gets a position and two
    // weights, stored at 2i and 2i + 1. This happens once at registration, so the per-call count
    // covers the pass alone.
    for (uint32_t i = 0; i < count; ++i)
      (*pos)[i] = static_cast<uint32_t>(zc::NewScaleTap(i, 0.5f, &(*w)[2 * i], &(*w)[2 * i + 1]));
    jobs->push_back({"CNewScale pass n=" + std::to_string(n), long{count} * pixels, [b, n, pos, w, count, pixels](bool vec) {
                       // The output pitch is count pixels, not the line length: for n = 4 the
                       // source pitch is 256 bytes and the output pitch 128, giving 64 rows of 32
                       // pixels, 8192 bytes in out.
                       zc::NewScalePassFor(Level(vec), n)(
                           b->packed.data(), size_t{pixels} * n, pos->data(), w->data(), count, pixels, b->out.data(),
                           size_t{count} * n);
                     }});
  }
  // The planar cubic resampler, one plane enlarged 3/2 in each direction.
  jobs->push_back({"CYV12Resampler plane", long{kW * 3 / 2} * (kH * 3 / 2), [b](bool vec) {
                     // Source height times enlarged width, 16 * 384 = 6144 bytes. Being static, it
                     // is allocated in the first call only and drops out when two non-zero call
                     // counts are subtracted.
                     static std::vector<uint8_t> scratch(size_t{kH} * kW * 3 / 2);
                     zc::ResampleKernelsFor(Level(vec)).plane(b->y(), kW, kH, b->out.data(), kW * 3 / 2, kH * 3 / 2,
                                                              scratch.data());
                   }});
}

void AddDenoise(std::vector<Job>* jobs, Buffers* b) {
  jobs->push_back({"spatial filter", long{kW} * kH, [b](bool vec) {
                     zc::DenoiseKernelsFor(Level(vec)).spacePlane(b->out.data(), kW, kH);
                   }});
  // Block search and temporal filter: one frame of a moving sequence per call.
  jobs->push_back({"temporal filter (with block search)", long{kFx} * kFx, [](bool vec) {
                     // The flag indexes both arrays, so each level has its own filter and frame
                     // counter. They are static because the filter has to see successive frames
                     // across calls.
                     static CVideoFilter filters[2] = {CVideoFilter(0, 2), CVideoFilter(1, 2)};
                     static int frameNo[2] = {0, 0};
                     const size_t bytes = size_t{kFx} * kFx * 3 / 2;
                     // The extra 256 bytes leave room for the window below to slide, which needs
                     // at most three.
                     static const std::vector<uint8_t> base = Random(bytes + 4 * kFx, 9);
                     // The window starts one byte later on each call and returns after four:
                     // offsets 0, 1, 2, 3, 0. The picture thus appears to move by one pixel. A new
                     // copy is made each time because the base is const and the filter takes a
                     // writable frame; that copy is part of the per-call count.
                     std::vector<uint8_t> frame(base.begin() + (frameNo[vec] % 4), base.begin() + (frameNo[vec] % 4) + bytes);
                     ++frameNo[vec];
                     filters[vec].DoTempalFilter(frame.data(), kFx, kFx, E_ColorType_YV12);
                   }});
}

void AddEffects(std::vector<Job>* jobs) {
  for (int type = 1; type <= 13; ++type) {
    jobs->push_back({"effect type " + std::to_string(type), long{kFx} * kFx, [type](bool vec) {
                       // Everything an effect needs at one level, with the masks and bitmaps
                       // stored beside the filter so that the pointers handed to Initial stay
                       // valid as long as it does.
                       struct State {
                         std::vector<std::vector<uint8_t>> bits;
                         std::vector<tagBITMAP> bm;
                         std::vector<tagBITMAP*> list;
                         CDFSFilter filter;
                         std::vector<uint8_t> frame;
                         bool ok;
                         State(int t, uint32_t word) : filter(word) {
                           const int masks = zc::GetEffectEntry(t, zc::SimdLevel::kPlain)->maskCount;
                           // Both vectors get their final size before any address is taken.
                           // Growing bm inside the loop would leave the pointers in list dangling.
                           bits.resize(masks);
                           bm.resize(masks);
                           for (int i = 0; i < masks; ++i) {
                             bits[i] = Random(size_t{kFx} * kFx * 4, 20 + i);
                             bm[i] = tagBITMAP{0, kFx, kFx, kFx * 4, 1, 32, bits[i].data()};
                             list.push_back(&bm[i]);
                           }
                           frame = Random(size_t{kFx} * kFx * 4, 30);
                           ok = filter.Initial(static_cast<DFS::FilterType>(t), &list, kFx, kFx);
                         }
                       };
                       // All thirteen closures share one closure type and hence this one static
                       // array, which is why it is indexed by type as well as level. Types run
                       // from 1 to 13, so row 0 stays empty.
                       static std::unique_ptr<State> states[14][2];
                       std::unique_ptr<State>& s = states[type][vec];
                       // Built on the first call, so a listing or another kernel pays nothing for
                       // it. The feature word 0 gives the plain level; otherwise the machine's own
                       // features are passed.
                       if (!s) s.reset(new State(type, vec ? GetCpuFeatures() : 0));
                       // If Initial refused the masks, the call does nothing. The frame is not
                       // refilled, so each call filters the previous result.
                       if (s->ok) s->filter.DoFilter(s->frame.data(), kFx, kFx);
                     }});
  }
}

void AddOverlay(std::vector<Job>* jobs, Buffers* b) {
  jobs->push_back({"overlay blend", long{kW} * kH, [b](bool vec) {
                     // The whole picture is passed as one row of 4096 pixels, with out as the
                     // frame and the random packed bytes as the overlay, so alpha takes arbitrary
                     // values.
                     zc::OverlayKernelsFor(Level(vec)).blendRow(b->out.data(), b->packed.data(), size_t{kW} * kH);
                   }});
}

}  // namespace

int main(int argc, char** argv) {
  // Declared before jobs and therefore destroyed after them, as the closures point into it.
  Buffers buffers;
  std::vector<Job> jobs;
  // All jobs are registered whatever the arguments, so this cost is the same in each run and
  // cancels in the difference.
  AddConversions(&jobs, &buffers);
  AddScalers(&jobs, &buffers);
  AddDenoise(&jobs, &buffers);
  AddEffects(&jobs);
  AddOverlay(&jobs, &buffers);
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const Job& j : jobs) std::printf("%s\t%ld\n", j.name.c_str(), j.pixels);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s KERNEL plain|vector CALLS | --list\n", argv[0]);
    return 2;
  }
  const bool vec = std::strcmp(argv[2], "vector") == 0;
  // Jobs with lazy setup do it in the first call, so compare counts of at least one: 11 calls
  // minus 1 call is ten calls of pure work.
  const int calls = std::atoi(argv[3]);
  for (const Job& j : jobs) {
    // The match is exact, so a name with spaces must be quoted as one argument.
    if (j.name != argv[1]) continue;
    for (int i = 0; i < calls; ++i) j.run(vec);
    return 0;
  }
  std::fprintf(stderr, "no kernel named %s\n", argv[1]);
  return 2;
}
