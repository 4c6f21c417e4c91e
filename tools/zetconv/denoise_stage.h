// The noise filter on the tool's 4:2:0 frames, as `zetconv denoise` and the
// pipeline run it.  The library works on one block whose chroma planes are
// (w/2) x (h/2); with odd sizes the last chroma column or row of a frame
// passes through unfiltered.
#ifndef ZETCONV_TOOL_DENOISE_STAGE_H
#define ZETCONV_TOOL_DENOISE_STAGE_H

#include <memory>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"
#include "io.h"

namespace zct {

class DenoiseStage {
 public:
  DenoiseStage();
  ~DenoiseStage();
  bool Init(int width, int height, bool spatial, bool temporal, bool accel, int complexity, std::string* err);
  // Runs the filters on this team from now on (null: the calling thread).
  void SetTeam(CThreadTeam* team) { m_team = team; }
  // Filters *frame.  *ready: *frame now holds the next finished frame; the
  // temporal filter returns each frame one frame late, so the first call
  // holds its frame back and leaves *frame empty.
  bool Process(Yuv420* frame, bool* ready, std::string* err);
  // After the last frame: the frame the temporal filter holds, as it reached it.
  bool Flush(Yuv420* out);

 private:
  bool SameLayout() const { return m_w % 2 == 0 && m_h % 2 == 0; }
  bool ProcessInPlace(Yuv420* frame, bool* ready, std::string* err);
  void ToBlock(const Yuv420& f);
  void FromBlock(Yuv420* f) const;

  int m_w = 0, m_h = 0;
  bool m_spatial = false, m_temporal = false, m_pending = false;
  std::unique_ptr<CVideoFilter> m_filter;
  CThreadTeam* m_team = nullptr;
  std::vector<uint8_t> m_block;  // luma, then (w/2) x (h/2) U and V
  Yuv420 m_held;                 // odd sizes: the frame the temporal filter holds back
};

}  // namespace zct

#endif
