// Format converter with resize: packed 24/32-bit frames through CNewScale,
// planar 4:2:0 frames through CYV12Resampler.  The format is kept.
#include <cstdint>
#include <new>

#include "ZetConv2.h"

namespace {

// Bytes per pixel of a format code, 0 for a refused code.
int32_t BytesPerPixel(int32_t format) {
  switch (format) {
    case 0: return 3;
    case 1: return 4;
    case 9: return 1;
    default: return 0;
  }
}

}  // namespace

CCovRGBYV12Resize::CCovRGBYV12Resize() : CCovRGBYV12Resize(GetCpuFeatures()) {}

CCovRGBYV12Resize::CCovRGBYV12Resize(uint32_t cpuFeatures)
    : m_nBytesPerPixel(0),
      m_nSrcWidth(0),
      m_nSrcHeight(0),
      m_nDstWidth(0),
      m_nDstHeight(0),
      m_pScale(new (std::nothrow) CNewScale(cpuFeatures)),
      m_nLastFormat(-1),
      m_nLastSrcWidth(0),
      m_nLastSrcHeight(0),
      m_nLastDstWidth(0),
      m_nLastDstHeight(0),
      m_Resampler(cpuFeatures),
      m_nCpuFeatures(cpuFeatures) {}

CCovRGBYV12Resize::~CCovRGBYV12Resize() { delete m_pScale; }

CCovRGBYV12Resize::CCovRGBYV12Resize(CCovRGBYV12Resize&& other) noexcept
    : m_nBytesPerPixel(other.m_nBytesPerPixel),
      m_nSrcWidth(other.m_nSrcWidth),
      m_nSrcHeight(other.m_nSrcHeight),
      m_nDstWidth(other.m_nDstWidth),
      m_nDstHeight(other.m_nDstHeight),
      m_pScale(other.m_pScale),
      m_nLastFormat(other.m_nLastFormat),
      m_nLastSrcWidth(other.m_nLastSrcWidth),
      m_nLastSrcHeight(other.m_nLastSrcHeight),
      m_nLastDstWidth(other.m_nLastDstWidth),
      m_nLastDstHeight(other.m_nLastDstHeight),
      m_Resampler(static_cast<CYV12Resampler&&>(other.m_Resampler)),
      m_nCpuFeatures(other.m_nCpuFeatures) {
  // The moved-from object keeps working: Unset, with a scaler of its own.
  other.m_pScale = new (std::nothrow) CNewScale(other.m_nCpuFeatures);
  other.m_nBytesPerPixel = 0;
  other.m_nLastFormat = -1;
}

CCovRGBYV12Resize& CCovRGBYV12Resize::operator=(CCovRGBYV12Resize&& other) noexcept {
  if (this != &other) {
    CNewScale* const scale = m_pScale;
    m_nBytesPerPixel = other.m_nBytesPerPixel;
    m_nSrcWidth = other.m_nSrcWidth;
    m_nSrcHeight = other.m_nSrcHeight;
    m_nDstWidth = other.m_nDstWidth;
    m_nDstHeight = other.m_nDstHeight;
    m_pScale = other.m_pScale;
    m_nLastFormat = other.m_nLastFormat;
    m_nLastSrcWidth = other.m_nLastSrcWidth;
    m_nLastSrcHeight = other.m_nLastSrcHeight;
    m_nLastDstWidth = other.m_nLastDstWidth;
    m_nLastDstHeight = other.m_nLastDstHeight;
    m_Resampler = static_cast<CYV12Resampler&&>(other.m_Resampler);
    m_nCpuFeatures = other.m_nCpuFeatures;
    // Hand our old scaler to the moved-from object, emptied.
    if (scale) scale->UnInit();
    other.m_pScale = scale;
    other.m_nBytesPerPixel = 0;
    other.m_nLastFormat = -1;
  }
  return *this;
}

int CCovRGBYV12Resize::Init(const _VIFHead* srcHead, const _VIFHead* dstHead, int /*unused*/) {
  if (!srcHead || !dstHead) {
    m_nBytesPerPixel = 0;
    m_nLastFormat = -1;
    return 0;
  }
  const int32_t format = srcHead->nFormat;
  const int32_t sw = srcHead->nWidth, sh = srcHead->nHeight;
  const int32_t dw = dstHead->nWidth, dh = dstHead->nHeight;

  const bool rebuild = format != m_nLastFormat || sw != m_nLastSrcWidth ||
                       sh != m_nLastSrcHeight || dw != m_nLastDstWidth || dh != m_nLastDstHeight;
  // Remembered before the format is checked: after a refused code the next
  // accepted Init always rebuilds the scaler.
  m_nLastFormat = format;
  m_nLastSrcWidth = sw;
  m_nLastSrcHeight = sh;
  m_nLastDstWidth = dw;
  m_nLastDstHeight = dh;

  m_nBytesPerPixel = BytesPerPixel(format);
  if (m_nBytesPerPixel == 0) return 0;
  m_nSrcWidth = sw;
  m_nSrcHeight = sh;
  m_nDstWidth = dw;
  m_nDstHeight = dh;

  if (rebuild && m_nBytesPerPixel != 1 && m_pScale) {
    m_pScale->UnInit();
    // A scaler that refuses the sizes stays Empty and Convert returns 0.
    // Negative sizes are not handed on: as unsigned values they would ask
    // for a working buffer of many gigabytes.
    if (sw > 0 && sh > 0 && dw > 0 && dh > 0) {
      m_pScale->Init(static_cast<uint32_t>(sw), static_cast<uint32_t>(sh),
                     static_cast<uint32_t>(dw), static_cast<uint32_t>(dh),
                     static_cast<uint32_t>(m_nBytesPerPixel));
    }
  }
  return 1;
}

int CCovRGBYV12Resize::Convert(const uint8_t* src, uint8_t* dst) {
  switch (m_nBytesPerPixel) {
    case 1:
      return m_Resampler.Resize(src, m_nSrcWidth, m_nSrcHeight, dst, m_nDstWidth, m_nDstHeight)
                 ? 1
                 : 0;
    case 3:
    case 4: {
      if (!m_pScale || m_nSrcWidth < 0) return 0;
      // 24-bit rows are 3 x width rounded up to a multiple of 4 bytes apart.
      const int64_t w = m_nSrcWidth;
      const int64_t stride = m_nBytesPerPixel == 3 ? ((w + 1) * 3 / 4) * 4 : 4 * w;
      if (stride > UINT32_MAX) return 0;
      return m_pScale->Scale(src, static_cast<uint32_t>(stride), dst) ? 1 : 0;
    }
    default:
      return 0;
  }
}
