// The scalers on a thread team, in bands of output rows.
//
// CNewScale: the source is first copied into the padded lines as bands of
// source rows (the next Scale's passes and ScaleI/III/IV read that copy),
// then bands of output rows run the two passes, each task through an
// intermediate of its own.  Point sampling gathers output rows straight from
// the source.  CYV12Resampler: each band of a plane makes the intermediate
// rows its output rows read, in the ring of its task's driver; rows shared
// by two bands are made by both, from the same source rows.
#include <algorithm>
#include <cstring>

#include "ZetConv2Parallel.h"
#include "frame/bands.h"
#include "frame/memory.h"
#include "scale/yv12_resampler_kernels.h"

bool CThreadTeam::Scale(CNewScale& s, const uint8_t* src, uint32_t srcStride, uint8_t* dst) {
  if (!src || !dst || !s.m_pBuffer) return false;
  const uint32_t n = s.m_nBpp, W = s.m_nSrcWidth, H = s.m_nSrcHeight, OW = s.m_nDstWidth, OH = s.m_nDstHeight;
  const size_t line = static_cast<size_t>(n) * W;
  const size_t stride = srcStride > line ? srcStride : line;
  const bool box = n == 1 && srcStride <= W && W == 80 && H == 60 && OW == 40 && OH == 28;
  if (box || !W || !H || !OW || !OH) return s.Scale(src, srcStride, dst);
  const int64_t outRow = static_cast<int64_t>(n) * OW;

  if (s.m_pfnPoint) {
    const int bands = zc::BandCount(*this, static_cast<int>(OH), 1, 2 * outRow);
    zc::ForEachRowBand(*this, static_cast<int>(OH), 1, bands, [&](int i0, int i1) {
      s._PointRowRange(src, stride, dst, s.m_pResult, static_cast<uint32_t>(i0), static_cast<uint32_t>(i1));
    });
    return true;
  }

  const int strip = static_cast<int>(s._StripHeight());
  const int bands = zc::BandCount(*this, static_cast<int>(OH), strip, 2 * outRow + 2 * static_cast<int64_t>(line));
  if (bands <= 1) return s.Scale(src, srcStride, dst);
  const int slots = zc::BandSlots(*this, bands);
  const size_t midBytes = (s._MidBytes() + 63) & ~size_t{63};
  CThreadTeamScratch mids(*this, midBytes * static_cast<size_t>(slots));
  if (!mids.get()) return s.Scale(src, srcStride, dst);
  // Intermediate lines past the padded columns are read by the last taps of
  // some enlargements but never written: zero, as in the object's own.
  const size_t written = (static_cast<size_t>(W) + 4) * n * s._StripHeight();
  for (int k = 0; k < slots; ++k)
    if (midBytes > written) std::memset(mids.get() + k * midBytes + written, 0, midBytes - written);

  const int copyBands = zc::BandCount(*this, static_cast<int>(H), 1, 2 * static_cast<int64_t>(line));
  zc::ForEachRowBand(*this, static_cast<int>(H), 1, copyBands, [&](int r0, int r1) {
    s._CopySourceRows(src, stride, static_cast<uint32_t>(r0), static_cast<uint32_t>(r1));
  });
  zc::ForEachBandSlot(*this, bands, [&](int b, int slot) {
    const int o0 = zc::BandBegin(b, bands, static_cast<int>(OH), strip);
    const int o1 = zc::BandBegin(b + 1, bands, static_cast<int>(OH), strip);
    if (o1 > o0)
      s._StripRows(dst, static_cast<uint32_t>(o0), static_cast<uint32_t>(o1), mids.get() + slot * midBytes);
  });
  return true;
}

bool CThreadTeam::Resize(CYV12Resampler& r, const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh) {
  const zc::ResampleRowKernels* kernels = zc::ResampleKernelsOf(r.m_pfnResamplePlane);
  const bool valid = src && dst && sw > 0 && sh > 0 && dw > 0 && dh > 0 && !((sw | sh | dw | dh) & 1) &&
                     dw <= zc::kResampleMaxWidth && dh <= zc::kResampleMaxHeight;
  size_t srcLuma, srcFifth;
  if (!valid || !kernels || !zc::CheckedMul(sw, sh, &srcLuma) || !zc::CheckedMul(5, sw, sh, &srcFifth))
    return r.Resize(src, sw, sh, dst, dw, dh);
  const int yBands = zc::BandCount(*this, dh, 1, 8 * static_cast<int64_t>(dw));
  const int cBands = zc::BandCount(*this, dh / 2, 1, 4 * static_cast<int64_t>(dw));
  if (yBands + 2 * cBands <= 3) return r.Resize(src, sw, sh, dst, dw, dh);
  const size_t dstLuma = static_cast<size_t>(dw) * dh;
  struct Plane {
    const uint8_t* src;
    int sw, sh;
    uint8_t* dst;
    int dw, dh, bands;
  };
  const Plane planes[3] = {{src, sw, sh, dst, dw, dh, yBands},
                           {src + srcLuma, sw / 2, sh / 2, dst + dstLuma, dw / 2, dh / 2, cBands},
                           {src + srcFifth / 4, sw / 2, sh / 2, dst + dstLuma * 5 / 4, dw / 2, dh / 2, cBands}};
  // Each task makes a driver (axes, plan and ring) for luma and one for both
  // chroma planes the first time it runs a band of them, and keeps it for
  // the task's other bands: a driver for 1920 columns costs about 4 us, and
  // made for every band that was a fifth of a 3840x2160 -> 1920x1080 frame
  // on 8 threads.
  const int bands = yBands + 2 * cBands;
  const int slots = zc::BandSlots(*this, bands);
  const size_t driverBytes = zc::ResampleBandDriverSize();
  CThreadTeamScratch drivers(*this, 2 * driverBytes * static_cast<size_t>(slots) + static_cast<size_t>(slots) * 64);
  if (!drivers.get()) return r.Resize(src, sw, sh, dst, dw, dh);
  uint8_t* const made = drivers.get() + 2 * driverBytes * static_cast<size_t>(slots);  // a line per task
  std::memset(made, 0, static_cast<size_t>(slots) * 64);
  zc::ForEachBandSlot(*this, bands, [&](int b, int slot) {
    const int k = b < yBands ? 0 : (b < yBands + cBands ? 1 : 2);
    const Plane& p = planes[k];
    const int i = b < yBands ? b : (b - yBands) % cBands;
    const int y0 = zc::BandBegin(i, p.bands, p.dh, 1), y1 = zc::BandBegin(i + 1, p.bands, p.dh, 1);
    if (y1 <= y0) return;
    const int g = k == 0 ? 0 : 1;
    uint8_t* const memory = drivers.get() + (2 * static_cast<size_t>(slot) + g) * driverBytes;
    if (!made[64 * slot + g]) {
      zc::MakeResampleBandDriver(memory, *kernels, p.sw, p.sh, p.dw, p.dh);
      made[64 * slot + g] = 1;
    }
    zc::RunResampleBandDriver(memory, p.src, p.dst, y0, y1);
  });
  return true;
}

int CThreadTeam::Convert(CCovRGBYV12Resize& c, const uint8_t* src, uint8_t* dst) {
  switch (c.m_nBytesPerPixel) {
    case 1:
      return Resize(c.m_Resampler, src, c.m_nSrcWidth, c.m_nSrcHeight, dst, c.m_nDstWidth, c.m_nDstHeight) ? 1 : 0;
    case 3:
    case 4: {
      if (!c.m_pScale || c.m_nSrcWidth < 0) return 0;
      const int64_t w = c.m_nSrcWidth;
      const int64_t stride = c.m_nBytesPerPixel == 3 ? ((w + 1) * 3 / 4) * 4 : 4 * w;
      if (stride > UINT32_MAX) return 0;
      return Scale(*c.m_pScale, src, static_cast<uint32_t>(stride), dst) ? 1 : 0;
    }
    default:
      return 0;
  }
}
