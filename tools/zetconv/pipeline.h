// The library's classes chained as a client chains them, frame by frame.
#ifndef ZETCONV_TOOL_PIPELINE_H
#define ZETCONV_TOOL_PIPELINE_H

#include <memory>
#include <string>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"
#include "bitmaps.h"
#include "denoise_stage.h"
#include "io.h"

namespace zct {

struct PipelineOptions {
  int effect = 0;
  BitmapList masks;
  BitmapList overlays;
  bool spatial = false;
  bool temporal = false;
  int complexity = 0;
  int outWidth = 0, outHeight = 0;  // 0: keep the input size
  uint32_t cpuFeatures = 0;
  bool cpuGiven = false;            // false: the effect filter probes the processor
  bool accel = true;                // accelerated noise-filter kernels
  int threads = 0;                  // 0: one per core; 1: everything on the calling thread
  // The 32-bit stages and the planar ones are run by two threads at once
  // (Pack on one, Process(Yuv420*) on the other, each with a team of its
  // own, together `threads`); false: one team for every stage.
  bool overlap = false;
};

// The team every stage of a frame runs on: null for one thread.
std::unique_ptr<CThreadTeam> MakeTeam(int threads);

class OutgoingPipeline {
 public:
  OutgoingPipeline();
  ~OutgoingPipeline();
  bool Init(const PipelineOptions& opt, int width, int height, std::string* err);
  int OutWidth() const { return m_outW; }
  int OutHeight() const { return m_outH; }
  // True when a 32-bit stage (effect, overlay) runs: frames then enter as
  // 32-bit pictures through Process(Image*); otherwise they stay planar and
  // enter through Process(Yuv420*), with no round trip through RGB.
  bool NeedsRgb() const { return m_effect || m_overlay; }
  // True when Init split the threads between the 32-bit and the planar
  // stages: Pack and Process(Yuv420*) may then run at the same time, on two
  // threads, for consecutive frames.
  bool Overlapped() const { return m_overlap; }
  // Takes one 32-bit frame (rewritten by the effect and overlay stages).
  // *ready: out holds a finished frame (the temporal filter holds the first one back).
  bool Process(Image* frame, Yuv420* out, bool* ready, std::string* err);
  // The 32-bit stages alone: effect and overlay on *frame, then its planar
  // form into *planar (sized as needed).  Frames must come in order.
  bool Pack(Image* frame, Yuv420* planar, std::string* err);
  // Takes one planar frame (rewritten by the noise filter).
  bool Process(Yuv420* frame, Yuv420* out, bool* ready, std::string* err);
  // After the last frame: the frame the temporal filter still holds, as it came in.
  bool Flush(Yuv420* out);

 private:
  bool Finish(Yuv420* planar, Yuv420* out, std::string* err);

  int m_w = 0, m_h = 0, m_outW = 0, m_outH = 0;
  long m_index = 0;
  bool m_effect = false, m_overlay = false, m_resize = false, m_overlap = false;
  std::unique_ptr<CThreadTeam> m_team;      // the planar stages (and all of them unless overlapped)
  std::unique_ptr<CThreadTeam> m_packTeam;  // overlapped: the 32-bit stages
  CThreadTeam* m_rgbTeam = nullptr;         // the team the 32-bit stages run on
  std::unique_ptr<CDFSFilter> m_filter;
  std::unique_ptr<CVideoBgMgr> m_bg;
  DenoiseStage m_denoise;
  std::unique_ptr<CCovRGBYV12Resize> m_resizer;
  Yuv420 m_planar;
};

class IncomingPipeline {
 public:
  IncomingPipeline();
  ~IncomingPipeline();
  bool Init(int width, int height, int outWidth, int outHeight, int threads, std::string* err);
  int OutWidth() const { return m_outW; }
  int OutHeight() const { return m_outH; }
  bool Process(const Yuv420& in, Yuv420* out, std::string* err);

 private:
  int m_outW = 0, m_outH = 0;
  std::unique_ptr<CThreadTeam> m_team;
  std::unique_ptr<CCovRGBYV12Resize> m_resizer;
};

}  // namespace zct

#endif
