#include "denoise_stage.h"

#include <algorithm>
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

namespace {

// copy(r0, r1) for bands of rows 0 .. rows - 1: on the team when there is
// one (a 4K frame's copies would otherwise be a large part of its time).
template <class Copy>
void ForRowBands(CThreadTeam* team, int rows, Copy copy) {
  const int bands = team && rows >= 64 ? team->Threads() : 1;
  if (bands <= 1) return copy(0, rows);
  struct Ctx {
    Copy* copy;
    int rows, bands;
  } ctx{&copy, rows, bands};
  team->Run(bands, [](void* arg, int b) {
    const Ctx* c = static_cast<const Ctx*>(arg);
    (*c->copy)(static_cast<int>(static_cast<int64_t>(c->rows) * b / c->bands),
               static_cast<int>(static_cast<int64_t>(c->rows) * (b + 1) / c->bands));
  }, &ctx);
}

}  // namespace

// The block's planes: U at byte w*h, V at byte (w*h*5)/4, as the library
// places them (for odd sizes a few bytes lie between them).  Luma rows
// 2r, 2r + 1 go with chroma row r.
void DenoiseStage::ToBlock(const Yuv420& f) {
  const size_t luma = f.LumaSize(), v = luma * 5 / 4, cw = static_cast<size_t>(m_w / 2), w = static_cast<size_t>(m_w);
  ForRowBands(m_team, (m_h + 1) / 2, [&](int r0, int r1) {
    const size_t y0 = 2 * static_cast<size_t>(r0), y1 = std::min<size_t>(2 * static_cast<size_t>(r1), m_h);
    std::memcpy(m_block.data() + y0 * w, f.Y() + y0 * w, (y1 - y0) * w);
    for (int y = r0; y < r1 && y < m_h / 2; ++y) {
      std::memcpy(&m_block[luma + y * cw], f.U() + static_cast<size_t>(y) * f.ChromaWidth(), cw);
      std::memcpy(&m_block[v + y * cw], f.V() + static_cast<size_t>(y) * f.ChromaWidth(), cw);
    }
  });
}

void DenoiseStage::FromBlock(Yuv420* f) const {
  const size_t luma = f->LumaSize(), v = luma * 5 / 4, cw = static_cast<size_t>(m_w / 2), w = static_cast<size_t>(m_w);
  ForRowBands(m_team, (m_h + 1) / 2, [&](int r0, int r1) {
    const size_t y0 = 2 * static_cast<size_t>(r0), y1 = std::min<size_t>(2 * static_cast<size_t>(r1), m_h);
    std::memcpy(f->Y() + y0 * w, m_block.data() + y0 * w, (y1 - y0) * w);
    for (int y = r0; y < r1 && y < m_h / 2; ++y) {
      std::memcpy(f->U() + static_cast<size_t>(y) * f->ChromaWidth(), &m_block[luma + y * cw], cw);
      std::memcpy(f->V() + static_cast<size_t>(y) * f->ChromaWidth(), &m_block[v + y * cw], cw);
    }
  });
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
  if (SameLayout()) return ProcessInPlace(frame, ready, err);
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

// Even sizes: the frame is laid out as the block, so the filters run on the
// frame itself and the block only keeps the frame the temporal filter holds
// back (one copy per frame instead of three).
bool DenoiseStage::ProcessInPlace(Yuv420* frame, bool* ready, std::string* err) {
  uint8_t* const px = frame->data.data();
  if (m_spatial) {
    if (m_team) m_team->DoSpaceFilter(*m_filter, px, m_w, m_h);
    else m_filter->DoSpaceFilter(px, m_w, m_h);
  }
  if (!m_temporal) {
    *ready = true;
    return true;
  }
  ToBlock(*frame);
  const int delivered = m_team ? m_team->DoTempalFilter(*m_filter, px, m_w, m_h, E_ColorType_YV12)
                               : m_filter->DoTempalFilter(px, m_w, m_h, E_ColorType_YV12);
  if (delivered != 0) {
    if (!m_pending) {
      *err = "the temporal filter delivered an unexpected frame";
      return false;
    }
    *ready = true;  // *frame holds the frame before it, filtered
    return true;
  }
  if (m_pending) {
    *err = "the temporal filter refused a frame";
    return false;
  }
  Yuv420 empty;
  std::swap(*frame, empty);
  m_pending = true;
  return true;
}

bool DenoiseStage::Flush(Yuv420* out) {
  if (!m_pending) return false;
  m_pending = false;
  if (SameLayout()) {
    if (out->width != m_w || out->height != m_h) out->Resize(m_w, m_h);
    FromBlock(out);
    return true;
  }
  std::swap(*out, m_held);
  return true;
}

}  // namespace zct
