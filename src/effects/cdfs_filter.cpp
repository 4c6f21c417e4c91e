#include "effects/cdfs_filter.h"

#include <climits>
#include <cstring>
#include <new>

#include "effects/effect_table.h"
#include "frame/memory.h"

namespace zc {

void EffectNone(uint8_t*, int, int, DFS::MaskPlanes*) {}
void InitNone(int, int, DFS::MaskPlanes*) {}

namespace {

constexpr size_t kBlockAlign = 4096;
constexpr size_t kRecordAlign = 16;

// Bytes of one 32-bit picture of width x height; false for sizes that are not
// positive, whose rows overflow a 32-bit stride, or whose four planes would
// overflow a size.
bool PictureBytes(int width, int height, size_t* out) {
  if (width <= 0 || height <= 0 || width > INT32_MAX / 4) return false;
  size_t planes;
  if (!CheckedMul(width, height, 16, &planes)) return false;
  *out = planes / 4;
  return true;
}

// Byte count of a bitmap as (bmWidth x bmHeight x bmBitsPixel) / 8 in signed
// arithmetic; false when it overflows or is negative.
bool BitmapBytes(const tagBITMAP& bm, int64_t* out) {
  int64_t wh, bits;
  if (__builtin_mul_overflow(static_cast<int64_t>(bm.bmWidth), static_cast<int64_t>(bm.bmHeight), &wh)) return false;
  if (__builtin_mul_overflow(wh, static_cast<int64_t>(bm.bmBitsPixel), &bits)) return false;
  if (bits / 8 < 0) return false;
  *out = bits / 8;
  return true;
}

// The scaler leaves an ow x oh picture with rows ow pixels apart at the start
// of a width x height plane.  Spread it to rows width pixels apart (bottom row
// first, so nothing is overwritten before it moves) and repeat the last
// column and row into the rest, so plane pixel (r, c) belongs to frame pixel
// (r, c).
void LayOutScaled(uint8_t* plane, int width, int height, int ow, int oh) {
  const size_t row = static_cast<size_t>(width) * 4;
  const size_t srow = static_cast<size_t>(ow) * 4;
  if (ow != width) {
    for (int r = oh - 1; r >= 0; --r) {
      uint8_t* d = plane + static_cast<size_t>(r) * row;
      std::memmove(d, plane + static_cast<size_t>(r) * srow, srow);
      for (int c = ow; c < width; ++c) std::memcpy(d + static_cast<size_t>(c) * 4, d + srow - 4, 4);
    }
  }
  for (int r = oh; r < height; ++r) {
    std::memcpy(plane + static_cast<size_t>(r) * row, plane + static_cast<size_t>(oh - 1) * row, row);
  }
}

}  // namespace

}  // namespace zc

using zc::AlignedCalloc;
using zc::AlignedFree;

CDFSFilter::CDFSFilter() : CDFSFilter(GetCpuFeatures()) {}

CDFSFilter::CDFSFilter(uint32_t cpuFeatures)
    : m_pfnFilter(zc::EffectNone),
      m_pfnInit(zc::InitNone),
      m_nCpuFlags(cpuFeatures),
      m_nMaskCount(0),
      m_ppSrcMask(nullptr),
      m_pCurMask(nullptr),
      m_eType(DFS::FilterNone),
      m_nSrcWidth(0),
      m_nSrcHeight(0),
      m_nCurWidth(0),
      m_nCurHeight(0),
      m_pScale(nullptr) {}

CDFSFilter::~CDFSFilter() {
  _ReleaseCurMaskBitmap();
  _ReleaseSrcMaskBitmap();
  delete m_pScale;
  m_pScale = nullptr;
}

void CDFSFilter::_ReleaseCurMaskBitmap() {
  if (!m_pCurMask) return;
  if (m_pCurMask->planes[0]) AlignedFree(m_pCurMask->planes[0]);
  AlignedFree(m_pCurMask);
  m_pCurMask = nullptr;
}

void CDFSFilter::_ReleaseSrcMaskBitmap() {
  if (!m_ppSrcMask) return;
  if (m_ppSrcMask[0]) AlignedFree(m_ppSrcMask[0]);
  AlignedFree(m_ppSrcMask);
  m_ppSrcMask = nullptr;
}

// The state of every failure after the old masks were released.
void CDFSFilter::_DropMasks() {
  _ReleaseCurMaskBitmap();
  _ReleaseSrcMaskBitmap();
  m_nMaskCount = 0;
  m_pfnFilter = zc::EffectNone;
  m_pfnInit = zc::InitNone;
}

bool CDFSFilter::Initial(DFS::FilterType type, const std::vector<tagBITMAP*>* masks, int width, int height) {
  if (type == m_eType) return true;
  size_t picBytes;
  if (width < 64 || height < 64 || !zc::PictureBytes(width, height, &picBytes)) return false;
  if (!m_pScale) {
    m_pScale = new (std::nothrow) CNewScale();
    if (!m_pScale) return false;
  }
  if (!masks) return false;

  _DropMasks();
  const size_t count = masks->size();

  const zc::EffectEntry* entry = zc::GetEffectEntry(static_cast<int>(type));
  if (!entry) return false;
  if (type == DFS::FilterNone ? count > 4 : count != static_cast<size_t>(entry->maskCount)) return false;
  if (!entry->plain) return false;  // type not available in this build
  m_pfnInit = entry->init ? entry->init : zc::InitNone;
  m_pfnFilter = zc::SelectFrameFunc(*entry, m_nCpuFlags);

  const int n = static_cast<int>(count);
  m_eType = type;
  m_nMaskCount = n;
  m_nSrcWidth = m_nCurWidth = width;
  m_nSrcHeight = m_nCurHeight = height;
  if (n == 0) return true;

  m_ppSrcMask = static_cast<uint8_t**>(AlignedCalloc(count * sizeof(uint8_t*), zc::kRecordAlign));
  uint8_t* src = m_ppSrcMask ? static_cast<uint8_t*>(AlignedCalloc(picBytes * count, zc::kBlockAlign)) : nullptr;
  if (m_ppSrcMask) m_ppSrcMask[0] = src;
  if (src) m_pCurMask = static_cast<DFS::MaskPlanes*>(AlignedCalloc(sizeof(DFS::MaskPlanes), zc::kRecordAlign));
  uint8_t* planes = m_pCurMask ? static_cast<uint8_t*>(AlignedCalloc(picBytes * 4, zc::kBlockAlign)) : nullptr;
  if (!planes) {
    _DropMasks();
    return false;
  }
  for (int k = 0; k < 4; ++k) m_pCurMask->planes[k] = planes + static_cast<size_t>(k) * picBytes;

  for (int i = 0; i < n; ++i) {
    m_ppSrcMask[i] = src + static_cast<size_t>(i) * picBytes;
    const tagBITMAP* bm = (*masks)[static_cast<size_t>(i)];
    int64_t bytes;
    if (!bm || !bm->bmBits || !zc::BitmapBytes(*bm, &bytes) || static_cast<uint64_t>(bytes) > picBytes) {
      _DropMasks();
      return false;
    }
    std::memcpy(m_ppSrcMask[i], bm->bmBits, static_cast<size_t>(bytes));
    std::memcpy(m_pCurMask->planes[i], bm->bmBits, static_cast<size_t>(bytes));
  }
  m_pfnInit(width, height, m_pCurMask);
  return true;
}

bool CDFSFilter::_CreateNewCurMaskBuffer(int width, int height) {
  _ReleaseCurMaskBitmap();
  size_t picBytes;
  if (!zc::PictureBytes(width, height, &picBytes)) return false;
  if (m_pScale) {
    m_pScale->UnInit();
    m_pScale->Init(static_cast<uint32_t>(m_nSrcWidth), static_cast<uint32_t>(m_nSrcHeight),
                   static_cast<uint32_t>(width), static_cast<uint32_t>(height), 4);
  }
  if (m_nMaskCount > 0) {
    m_pCurMask = static_cast<DFS::MaskPlanes*>(AlignedCalloc(sizeof(DFS::MaskPlanes), zc::kRecordAlign));
    if (!m_pCurMask) return false;
    uint8_t* planes = static_cast<uint8_t*>(AlignedCalloc(picBytes * 4, zc::kBlockAlign));
    if (!planes) {
      AlignedFree(m_pCurMask);
      m_pCurMask = nullptr;
      return false;
    }
    for (int k = 0; k < 4; ++k) m_pCurMask->planes[k] = planes + static_cast<size_t>(k) * picBytes;
    const int ow = width & ~3;
    const int oh = height & ~3;
    for (int i = 0; i < m_nMaskCount; ++i) {
      uint8_t* plane = m_pCurMask->planes[i];
      if (m_pScale && ow > 0 && oh > 0 &&
          m_pScale->Scale(m_ppSrcMask[i], static_cast<uint32_t>(m_nSrcWidth) * 4, plane)) {
        zc::LayOutScaled(plane, width, height, ow, oh);
      }
    }
    m_pfnInit(width, height, m_pCurMask);
  }
  m_nCurWidth = width;
  m_nCurHeight = height;
  return true;
}

bool CDFSFilter::DoFilter(void* frame, int width, int height) {
  if (!frame) return false;
  size_t picBytes;
  if (!zc::PictureBytes(width, height, &picBytes)) return false;
  if (m_eType == DFS::FilterNone) return true;
  if ((width != m_nCurWidth || height != m_nCurHeight) && !_CreateNewCurMaskBuffer(width, height)) return false;
  m_pfnFilter(static_cast<uint8_t*>(frame), width, height, m_pCurMask);
  return true;
}
