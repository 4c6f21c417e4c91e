#include "denoise_stage.h"

#include <cstring>
#include <utility>

namespace zct {

DenoiseStage::DenoiseStage() = default;
DenoiseStage::~DenoiseStage() = default;

bool DenoiseStage::Init(int width, int height, bool spatial, bool temporal, bool accel, int complexity,
                        std::string* err) {
  if (static_cast<int64_t>(width) * height * 3 / 2 > INT32_MAX) {
    *err = "frames of " + std::to_string(width) + "x" + std::to_string(height) + " are too large for the noise filter";
    return false;
  }
  m_w = width;
  m_h = height;
  m_spatial = spatial;
  m_temporal = temporal;
  m_pending = false;
  m_filter.reset(new CVideoFilter(accel ? 1 : 0, complexity));
  m_block.assign(static_cast<size_t>(width) * height * 3 / 2, 0);
  return true;
}

// The block's planes: U at byte w*h, V at byte (w*h*5)/4, as the library
// places them (for odd sizes a few bytes lie between them).
void DenoiseStage::ToBlock(const Yuv420& f) {
  const size_t luma = f.LumaSize(), v = luma * 5 / 4, cw = static_cast<size_t>(m_w / 2);
  std::memcpy(m_block.data(), f.Y(), luma);
  for (int y = 0; y < m_h / 2; ++y) {
    std::memcpy(&m_block[luma + y * cw], f.U() + static_cast<size_t>(y) * f.ChromaWidth(), cw);
    std::memcpy(&m_block[v + y * cw], f.V() + static_cast<size_t>(y) * f.ChromaWidth(), cw);
  }
}

void DenoiseStage::FromBlock(Yuv420* f) const {
  const size_t luma = f->LumaSize(), v = luma * 5 / 4, cw = static_cast<size_t>(m_w / 2);
  std::memcpy(f->Y(), m_block.data(), luma);
  for (int y = 0; y < m_h / 2; ++y) {
    std::memcpy(f->U() + static_cast<size_t>(y) * f->ChromaWidth(), &m_block[luma + y * cw], cw);
    std::memcpy(f->V() + static_cast<size_t>(y) * f->ChromaWidth(), &m_block[v + y * cw], cw);
  }
}

bool DenoiseStage::Process(Yuv420* frame, bool* ready, std::string* err) {
  *ready = false;
  if (frame->width != m_w || frame->height != m_h) {
    *err = "frame size changed within the clip";
    return false;
  }
  if (!m_spatial && !m_temporal) {
    *ready = true;
    return true;
  }
  ToBlock(*frame);
  if (m_spatial) {
    if (m_team) m_team->DoSpaceFilter(*m_filter, m_block.data(), m_w, m_h);
    else m_filter->DoSpaceFilter(m_block.data(), m_w, m_h);
    FromBlock(frame);
  }
  if (!m_temporal) {
    *ready = true;
    return true;
  }
  const int delivered = m_team ? m_team->DoTempalFilter(*m_filter, m_block.data(), m_w, m_h, E_ColorType_YV12)
                               : m_filter->DoTempalFilter(m_block.data(), m_w, m_h, E_ColorType_YV12);
  if (delivered != 0) {
    if (!m_pending) {
      *err = "the temporal filter delivered an unexpected frame";
      return false;
    }
    // The held frame, filtered; its odd chroma edge stays as it was held.
    FromBlock(&m_held);
    std::swap(*frame, m_held);
    *ready = true;
    return true;
  }
  if (m_pending) {
    *err = "the temporal filter refused a frame";
    return false;
  }
  std::swap(*frame, m_held);
  m_pending = true;
  return true;
}

bool DenoiseStage::Flush(Yuv420* out) {
  if (!m_pending) return false;
  m_pending = false;
  std::swap(*out, m_held);
  return true;
}

}  // namespace zct
