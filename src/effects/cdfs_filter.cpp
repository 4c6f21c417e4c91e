#include <cstring>
#include <new>

#include "effects/effect_table.h"
#include "frame/memory.h"
#include "frame/picture.h"

namespace zc {
namespace {

constexpr size_t kBlockAlign = 4096;
constexpr size_t kRecordAlign = 16;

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
  if (width < 64 || height < 64 || !zc::PictureBytes(width, height, 4, &picBytes)) return false;
  if (!m_pScale) {
    m_pScale = new (std::nothrow) CNewScale(m_nCpuFlags);
    if (!m_pScale) return false;
  }
  if (!masks) return false;

  _DropMasks();
  const size_t count = masks->size();

  const zc::EffectEntry* entry = zc::GetEffectEntry(static_cast<int>(type), zc::SimdLevelFor(m_nCpuFlags));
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
    size_t bytes;
    if (!zc::CopyBitmapBits((*masks)[static_cast<size_t>(i)], picBytes, m_ppSrcMask[i], &bytes)) {
      _DropMasks();
      return false;
    }
    std::memcpy(m_pCurMask->planes[i], m_ppSrcMask[i], bytes);
  }
  m_pfnInit(width, height, m_pCurMask);
  return true;
}

bool CDFSFilter::_CreateNewCurMaskBuffer(int width, int height) {
  _ReleaseCurMaskBitmap();
  size_t picBytes;
  if (!zc::PictureBytes(width, height, 4, &picBytes)) return false;
  zc::SetUpScaler(m_pScale, m_nSrcWidth, m_nSrcHeight, width, height);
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
    for (int i = 0; i < m_nMaskCount; ++i)
      zc::ScaleOntoFrameGrid(m_pScale, m_ppSrcMask[i], m_nSrcWidth, m_pCurMask->planes[i], width, height);
    m_pfnInit(width, height, m_pCurMask);
  }
  m_nCurWidth = width;
  m_nCurHeight = height;
  return true;
}

bool CDFSFilter::DoFilter(void* frame, int width, int height) {
  if (!frame) return false;
  size_t picBytes;
  if (!zc::PictureBytes(width, height, 4, &picBytes)) return false;
  if (m_eType == DFS::FilterNone) return true;
  // After a failed rescale the planes are gone while the size stays the
  // last good one: rebuild them then as well.
  const bool stale = width != m_nCurWidth || height != m_nCurHeight || (m_nMaskCount > 0 && !m_pCurMask);
  if (stale && !_CreateNewCurMaskBuffer(width, height)) return false;
  m_pfnFilter(static_cast<uint8_t*>(frame), width, height, m_pCurMask);
  return true;
}
