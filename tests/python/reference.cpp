// The library called directly, for the Python tests (reference bytes) and
// the overhead benchmark (time of the C++ call alone).  Loaded with ctypes.
// Each call runs `reps` times (at least once) and stores the time per call
// in *ns when ns is not null; the result is that of the last run.
#include <chrono>
#include <cstdint>
#include <vector>

#include "ZetConv2.h"

#define REF_API extern "C" __attribute__((visibility("default")))

namespace {

typedef void (*ToPlanarFn)(const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int);
typedef void (*FromPlanarFn)(uint8_t*, int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, int,
                             int, int);

template <class F>
auto Repeat(int reps, double* ns, F&& f) {
  if (reps < 1) reps = 1;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i + 1 < reps; ++i) f();
  auto r = f();
  const auto t1 = std::chrono::steady_clock::now();
  if (ns) *ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / reps;
  return r;
}

std::vector<tagBITMAP*> List(std::vector<tagBITMAP>* records, uint8_t* const* bits, int n, int w, int h) {
  records->clear();
  for (int i = 0; i < n; ++i) records->push_back(tagBITMAP{0, w, h, w * 4, 1, 32, bits[i]});
  std::vector<tagBITMAP*> list;
  for (tagBITMAP& r : *records) list.push_back(&r);
  return list;
}

}  // namespace

REF_API int ref_to_planar(void* fn, const uint8_t* src, int srcStride, uint8_t* y, uint8_t* u, uint8_t* v,
                          int yStride, int uvStride, int w, int h, int flip, int reps, double* ns) {
  return Repeat(reps, ns, [&] {
    reinterpret_cast<ToPlanarFn>(fn)(src, srcStride, y, u, v, yStride, uvStride, w, h, flip);
    return 1;
  });
}

REF_API int ref_from_planar(void* fn, uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u,
                            const uint8_t* v, int yStride, int uvStride, int w, int h, int flip, int reps,
                            double* ns) {
  return Repeat(reps, ns, [&] {
    reinterpret_cast<FromPlanarFn>(fn)(dst, dstStride, y, u, v, yStride, uvStride, w, h, flip);
    return 1;
  });
}

REF_API int ref_new_scale(const uint8_t* src, uint32_t stride, int sw, int sh, int dw, int dh, int n,
                          uint8_t* dst, int reps, double* ns) {
  CNewScale s;
  if (!s.Init(sw, sh, dw, dh, n)) return 0;
  return Repeat(reps, ns, [&] { return s.Scale(src, stride, dst) ? 1 : 0; });
}

REF_API int ref_resample(uint32_t cpu, const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh, int reps,
                         double* ns) {
  CYV12Resampler r(cpu);
  return Repeat(reps, ns, [&] { return r.Resize(src, sw, sh, dst, dw, dh) ? 1 : 0; });
}

REF_API int ref_cov_resize(int code, const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh, int reps,
                           double* ns) {
  CCovRGBYV12Resize c;
  const _VIFHead s{code, sw, sh}, d{code, dw, dh};
  if (!c.Init(&s, &d, 0)) return 0;
  return Repeat(reps, ns, [&] { return c.Convert(src, dst); });
}

// The noise filter over a sequence: `count` frames of (w * h * 3) / 2
// bytes one after another in `frames`, each replaced by the filter's output
// (temporal: the delivered frame, untouched when none); delivered[i] gets
// the temporal result.  mode 0 spatial, 1 temporal, 2 both.
REF_API void ref_video_filter(int accel, int complexity, int mode, uint8_t* frames, int count, int w, int h,
                              int* delivered, int reps, double* ns) {
  CVideoFilter f(accel, complexity);
  const size_t size = static_cast<size_t>(w) * h * 3 / 2;
  Repeat(reps, ns, [&] {
    for (int i = 0; i < count; ++i) {
      uint8_t* p = frames + i * size;
      if (mode != 1) f.DoSpaceFilter(p, w, h);
      if (mode != 0) delivered[i] = f.DoTempalFilter(p, w, h, E_ColorType_YV12);
    }
    return 0;
  });
}

REF_API int ref_effect(uint32_t cpu, int type, uint8_t* const* masks, int n, int mw, int mh, uint8_t* frame, int w,
                       int h, int reps, double* ns) {
  CDFSFilter f(cpu);
  std::vector<tagBITMAP> records;
  const std::vector<tagBITMAP*> list = List(&records, masks, n, mw, mh);
  if (!f.Initial(static_cast<DFS::FilterType>(type), &list, mw, mh)) return 0;
  return Repeat(reps, ns, [&] { return f.DoFilter(frame, w, h) ? 1 : 0; });
}

// Overlays as the library takes them: premultiplied and bottom-up already.
REF_API int ref_overlay(uint8_t* const* overlays, int n, int ow, int oh, uint8_t* frame, int index, int w, int h,
                        int reps, double* ns) {
  CVideoBgMgr m;
  std::vector<tagBITMAP> records;
  const std::vector<tagBITMAP*> list = List(&records, overlays, n, ow, oh);
  if (!m.Initial(&list, ow, oh)) return 0;
  return Repeat(reps, ns, [&] { return m.Do(frame, index, w, h) ? 1 : 0; });
}

REF_API void ref_repack(int ordinal, const uint8_t* src, uint8_t* dst, int w, int h, int flip, int reps, double* ns) {
  Repeat(reps, ns, [&] {
    if (ordinal == 101) RGB555ToRGB32(reinterpret_cast<const uint16_t*>(src), dst, w, h);
    if (ordinal == 102) RGB565ToRGB32(reinterpret_cast<const uint16_t*>(src), dst, w, h);
    if (ordinal == 103) RGB24ToRGB32(src, dst, w, h, flip);
    return 0;
  });
}
