#include "pipeline.h"

#include <algorithm>
#include <cstring>

#include "effects.h"

namespace zct {

namespace {

bool SetUpResize(CCovRGBYV12Resize* r, int w, int h, int ow, int oh, std::string* err) {
  // The OR carries the low bit of all four sizes, so one odd value is enough to refuse: 641x480 to
  // 320x240 gives 1.
  if ((w | h | ow | oh) & 1) {
    *err = "resizing needs even sizes (" + std::to_string(w) + "x" + std::to_string(h) + " -> " +
           std::to_string(ow) + "x" + std::to_string(oh) + ")";
    return false;
  }
  if (ow > 2000 || oh > 1500) {
    *err = "output size " + std::to_string(ow) + "x" + std::to_string(oh) + " exceeds 2000x1500";
    return false;
  }
  const _VIFHead src = {9, w, h}, dst = {9, ow, oh};
  if (!r->Init(&src, &dst, 0)) {
    *err = "the resizer refused the planar format";
    return false;
  }
  return true;
}

// Rough cost of each stage per input pixel, with 1.0 for effect type 1
// (about 1 ms a 4K frame on one thread): the effects as measured one by one,
// the box blurs of types 3 and 6 as measured in the pipeline (at 4K their
// frame no longer stays in the cache), the noise filters weighted up for
// their lesser gain from more threads.
constexpr double kEffectCost[kEffectTypes] = {0.0, 1.0, 2.8, 5.5, 2.6, 4.9, 3.8, 1.0, 1.3, 2.4, 3.1, 1.6, 1.3, 2.7};
constexpr double kOverlayCost = 1.6, kToPlanarCost = 1.2, kSpatialCost = 4.0, kTemporalCost = 5.0;
// The resize grows with its output: 1.0 at a quarter of the input's pixels.
constexpr double kResizeCost = 1.0;

// Of `threads`, those for the 32-bit stages when they overlap the planar
// ones, in proportion to the two halves' cost; the planar stages get the
// rest.  0 (every stage in turn on all the threads) when the split would
// leave one half much slower than that, the halves getting whole threads,
// and always with two threads: one for each half measured no faster even
// where the halves cost about the same.
int PackThreads(const PipelineOptions& opt, int width, int height, int outWidth, int outHeight, bool overlay,
                int threads) {
  if (threads < 3) return 0;
  const double pack = kEffectCost[opt.effect >= 0 && opt.effect < kEffectTypes ? opt.effect : 1] +
                      (overlay ? kOverlayCost : 0.0) + kToPlanarCost;
  const bool resize = outWidth != width || outHeight != height;
  const double outShare =
      resize ? 4.0 * (static_cast<double>(outWidth) * outHeight) / (static_cast<double>(width) * height) : 0.0;
  const double planar = (opt.spatial ? kSpatialCost : 0.0) + (opt.temporal ? kTemporalCost : 0.0) +
                        kResizeCost * std::min(outShare, 4.0);
  const int k = std::max(1, std::min(threads - 1, static_cast<int>(threads * pack / (pack + planar) + 0.5)));
  const double overlapped = std::max(pack / k, planar / (threads - k)), shared = (pack + planar) / threads;
  return overlapped <= 1.2 * shared ? k : 0;
}

}  // namespace

std::unique_ptr<CThreadTeam> MakeTeam(int threads) {
  if (threads == 1) return nullptr;
  std::unique_ptr<CThreadTeam> team(new CThreadTeam(threads));
  if (team->Threads() <= 1) team.reset();
  return team;
}

OutgoingPipeline::OutgoingPipeline() = default;
OutgoingPipeline::~OutgoingPipeline() = default;

bool OutgoingPipeline::Init(const PipelineOptions& opt, int width, int height, std::string* err) {
  m_w = width;
  m_h = height;
  m_outW = opt.outWidth > 0 ? opt.outWidth : width;
  m_outH = opt.outHeight > 0 ? opt.outHeight : height;
  m_effect = opt.effect != 0;
  m_overlay = !opt.overlays.list.empty();
  m_resize = m_outW != width || m_outH != height;
  const int threads = opt.threads > 0 ? std::min(opt.threads, CThreadTeam::Cores()) : CThreadTeam::Cores();
  const int pack = opt.overlap && NeedsRgb() && (opt.spatial || opt.temporal || m_resize)
                       ? PackThreads(opt, width, height, m_outW, m_outH, m_overlay, threads)
                       : 0;
  m_overlap = pack > 0;
  if (m_overlap) {
    m_packTeam = MakeTeam(pack);
    m_team = MakeTeam(threads - pack);
    m_rgbTeam = m_packTeam.get();
  } else {
    m_team = MakeTeam(opt.threads);
    m_rgbTeam = m_team.get();
  }
  if (m_effect) {
    const int need = EffectMaskCount(opt.effect);
    if (static_cast<int>(opt.masks.list.size()) != need) {
      *err = "effect " + std::to_string(opt.effect) + " needs " + std::to_string(need) + " mask(s), " +
             std::to_string(opt.masks.list.size()) + " given";
      return false;
    }
    if (opt.masks.width < 64 || opt.masks.height < 64) {
      *err = "masks must be at least 64x64 (they are " + std::to_string(opt.masks.width) + "x" +
             std::to_string(opt.masks.height) + ")";
      return false;
    }
    m_filter.reset(opt.cpuGiven ? new CDFSFilter(opt.cpuFeatures) : new CDFSFilter());
    if (!m_filter->Initial(static_cast<DFS::FilterType>(opt.effect), &opt.masks.list, opt.masks.width,
                           opt.masks.height)) {
      *err = "the effect filter refused effect " + std::to_string(opt.effect) + " with these masks";
      return false;
    }
  }
  if (m_overlay) {
    if (opt.overlays.width < 16 || opt.overlays.height < 16) {
      *err = "overlays must be at least 16x16";
      return false;
    }
    m_bg.reset(new CVideoBgMgr());
    if (!m_bg->Initial(&opt.overlays.list, opt.overlays.width, opt.overlays.height)) {
      *err = "the overlay manager refused the overlays";
      return false;
    }
  }
  // The noise filter takes any size, as `zetconv denoise` does.
  if (!m_denoise.Init(width, height, opt.spatial, opt.temporal, opt.accel, opt.complexity, err)) return false;
  m_denoise.SetTeam(m_team.get());
  if (m_resize) {
    m_resizer.reset(new CCovRGBYV12Resize());
    if (!SetUpResize(m_resizer.get(), width, height, m_outW, m_outH, err)) return false;
  }
  m_planar.Resize(width, height);
  return true;
}

bool OutgoingPipeline::Finish(Yuv420* planar, Yuv420* out, std::string* err) {
  if (!m_resize) {
    std::swap(*planar, *out);
    if (planar->width != m_w || planar->height != m_h) planar->Resize(m_w, m_h);
    return true;
  }
  if (out->width != m_outW || out->height != m_outH) out->Resize(m_outW, m_outH);
  const int ok = m_team ? m_team->Convert(*m_resizer, planar->data.data(), out->data.data())
                       : m_resizer->Convert(planar->data.data(), out->data.data());
  if (!ok) {
    *err = "the resizer failed";
    return false;
  }
  return true;
}

bool OutgoingPipeline::Process(Image* frame, Yuv420* out, bool* ready, std::string* err) {
  *ready = false;
  return Pack(frame, &m_planar, err) && Process(&m_planar, out, ready, err);
}

bool OutgoingPipeline::Pack(Image* frame, Yuv420* planar, std::string* err) {
  if (frame->width != m_w || frame->height != m_h) {
    *err = "frame size changed within the clip";
    return false;
  }
  uint8_t* const px = frame->bgra.data();
  CThreadTeam* const team = m_rgbTeam;
  if (m_effect && !(team ? team->DoFilter(*m_filter, px, m_w, m_h) : m_filter->DoFilter(px, m_w, m_h))) {
    *err = "the effect filter failed on frame " + std::to_string(m_index);
    return false;
  }
  const int index = static_cast<int>(m_index);
  if (m_overlay && !(team ? team->Do(*m_bg, px, index, m_w, m_h) : m_bg->Do(px, index, m_w, m_h))) {
    *err = "the overlay manager failed on frame " + std::to_string(m_index);
    return false;
  }
  ++m_index;
  if (planar->width != m_w || planar->height != m_h) planar->Resize(m_w, m_h);
  if (team) {
    team->ToYV12(&MMXRGB32ToYV12, px, m_w * 4, planar->Y(), planar->U(), planar->V(), m_w, planar->ChromaWidth(),
                 m_w, m_h, 0);
  } else {
    MMXRGB32ToYV12(px, m_w * 4, planar->Y(), planar->U(), planar->V(), m_w, planar->ChromaWidth(), m_w, m_h, 0);
  }
  return true;
}

bool OutgoingPipeline::Process(Yuv420* frame, Yuv420* out, bool* ready, std::string* err) {
  *ready = false;
  bool done = false;
  if (!m_denoise.Process(frame, &done, err)) return false;
  if (!done) return true;  // the first frame is held back
  *ready = true;
  return Finish(frame, out, err);
}

bool OutgoingPipeline::Flush(Yuv420* out) {
  Yuv420 held;
  if (!m_denoise.Flush(&held)) return false;
  std::string err;
  return Finish(&held, out, &err);
}

IncomingPipeline::IncomingPipeline() = default;
IncomingPipeline::~IncomingPipeline() = default;

bool IncomingPipeline::Init(int width, int height, int outWidth, int outHeight, int threads, std::string* err) {
  m_outW = outWidth > 0 ? outWidth : width;
  m_outH = outHeight > 0 ? outHeight : height;
  if (m_outW == width && m_outH == height) return true;
  m_team = MakeTeam(threads);
  m_resizer.reset(new CCovRGBYV12Resize());
  return SetUpResize(m_resizer.get(), width, height, m_outW, m_outH, err);
}

bool IncomingPipeline::Process(const Yuv420& in, Yuv420* out, std::string* err) {
  if (!m_resizer) {
    *out = in;
    return true;
  }
  if (out->width != m_outW || out->height != m_outH) out->Resize(m_outW, m_outH);
  const int ok = m_team ? m_team->Convert(*m_resizer, in.data.data(), out->data.data())
                        : m_resizer->Convert(in.data.data(), out->data.data());
  if (!ok) {
    *err = "the resizer failed";
    return false;
  }
  return true;
}

}  // namespace zct
