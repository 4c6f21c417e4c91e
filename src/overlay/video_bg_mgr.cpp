#include <climits>
#include <cstring>
#include <new>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"
#include "frame/bands.h"
#include "frame/memory.h"
#include "frame/picture.h"
#include "overlay/overlay_kernels.h"

namespace {

constexpr size_t kBlockAlign = 4096;
constexpr size_t kArrayAlign = 16;

// Reverses the row order of a width x height picture in place.
void FlipRows(uint8_t* pic, int width, int height) {
  const size_t row = static_cast<size_t>(width) * 4;
  uint8_t tmp[256];
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pic + static_cast<size_t>(top) * row;
    uint8_t* b = pic + static_cast<size_t>(bottom) * row;
    for (size_t off = 0; off < row; off += sizeof tmp) {
      const size_t n = row - off < sizeof tmp ? row - off : sizeof tmp;
      std::memcpy(tmp, a + off, n);
      std::memcpy(a + off, b + off, n);
      std::memcpy(b + off, tmp, n);
    }
  }
}

// A pointer array of n entries into a zero-filled block of n x bytes, entry 0
// the block's start; null (nothing left allocated) on failure.
uint8_t** AllocPictures(int n, size_t bytes) {
  size_t total;
  if (!zc::CheckedMul(n, static_cast<int64_t>(bytes), &total)) return nullptr;
  uint8_t** array = static_cast<uint8_t**>(zc::AlignedCalloc(static_cast<size_t>(n) * sizeof(uint8_t*), kArrayAlign));
  if (!array) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(zc::AlignedCalloc(total, kBlockAlign));
  if (!block) {
    zc::AlignedFree(array);
    return nullptr;
  }
  for (int i = 0; i < n; ++i) array[i] = block + static_cast<size_t>(i) * bytes;
  return array;
}

void FreePictures(uint8_t**& array) {
  if (!array) return;
  if (array[0]) zc::AlignedFree(array[0]);
  zc::AlignedFree(array);
  array = nullptr;
}

}  // namespace

CVideoBgMgr::CVideoBgMgr() : CVideoBgMgr(GetCpuFeatures()) {}

CVideoBgMgr::CVideoBgMgr(uint32_t cpuFeatures)
    : m_nCount(0),
      m_ppSrc(nullptr),
      m_ppCur(nullptr),
      m_nSrcWidth(0),
      m_nSrcHeight(0),
      m_nCurWidth(0),
      m_nCurHeight(0),
      m_pScale(nullptr),
      m_nCpuFeatures(cpuFeatures) {}

CVideoBgMgr::~CVideoBgMgr() {
  _ReleaseCurMaskBitmap();
  _ReleaseSrcMaskBitmap();
  delete m_pScale;
  m_pScale = nullptr;
}

void CVideoBgMgr::_ReleaseCurMaskBitmap() { FreePictures(m_ppCur); }
void CVideoBgMgr::_ReleaseSrcMaskBitmap() { FreePictures(m_ppSrc); }

bool CVideoBgMgr::Initial(const std::vector<tagBITMAP*>* list, int width, int height) {
  size_t picBytes;
  if (width < 16 || height < 16 || !zc::PictureBytes(width, height, 1, &picBytes)) return false;
  _ReleaseCurMaskBitmap();
  _ReleaseSrcMaskBitmap();
  m_nCount = 0;
  if (!list) return true;
  if (!m_pScale) {
    m_pScale = new (std::nothrow) CNewScale(m_nCpuFeatures);
    if (!m_pScale) return false;
  }
  if (list->size() > static_cast<size_t>(INT32_MAX)) return false;
  const int n = static_cast<int>(list->size());
  m_nSrcWidth = m_nCurWidth = width;
  m_nSrcHeight = m_nCurHeight = height;
  if (n < 1) return true;

  m_ppSrc = AllocPictures(n, picBytes);
  m_ppCur = m_ppSrc ? AllocPictures(n, picBytes) : nullptr;
  if (!m_ppCur) {
    _ReleaseSrcMaskBitmap();
    return false;
  }
  for (int i = 0; i < n; ++i) {
    size_t bytes;
    if (!zc::CopyBitmapBits((*list)[static_cast<size_t>(i)], picBytes, m_ppSrc[i], &bytes)) {
      _ReleaseCurMaskBitmap();
      _ReleaseSrcMaskBitmap();
      return false;
    }
    std::memcpy(m_ppCur[i], m_ppSrc[i], bytes);
    FlipRows(m_ppCur[i], width, height);
  }
  m_nCount = n;
  return true;
}

bool CVideoBgMgr::_CreateNewCurMaskBuffer(int width, int height) {
  _ReleaseCurMaskBitmap();
  size_t picBytes;
  if (!zc::PictureBytes(width, height, 1, &picBytes)) return false;
  zc::SetUpScaler(m_pScale, m_nSrcWidth, m_nSrcHeight, width, height);
  if (m_nCount > 0) {
    m_ppCur = AllocPictures(m_nCount, picBytes);
    if (!m_ppCur) return false;
    for (int i = 0; i < m_nCount; ++i) {
      if (zc::ScaleOntoFrameGrid(m_pScale, m_ppSrc[i], m_nSrcWidth, m_ppCur[i], width, height))
        FlipRows(m_ppCur[i], width, height);
    }
  }
  m_nCurWidth = width;
  m_nCurHeight = height;
  return true;
}

// The overlay is read bottom-up: frame row r pairs with overlay row
// height - 1 - r.  The current copies are held with their rows already in
// that order (see FlipRows), and both pictures have rows width x 4 bytes
// apart, so the whole frame is one run of pixels.
void CVideoBgMgr::_Do(void* frame, int width, int height, uint8_t* overlay) {
  const zc::BlendRowFunc blend = zc::OverlayKernelsFor(zc::VectorLevelFor(m_nCpuFeatures)).blendRow;
  blend(static_cast<uint8_t*>(frame), overlay, static_cast<size_t>(width) * static_cast<size_t>(height));
}

bool CVideoBgMgr::Do(void* frame, int index, int width, int height) {
  return _DoOn(frame, index, width, height, nullptr);
}

// The blend works pixel by pixel: bands are runs of pixels, 16 at a time.
bool CVideoBgMgr::_DoOn(void* frame, int index, int width, int height, CThreadTeam* team) {
  if (!frame) return false;
  size_t picBytes;
  if (!zc::PictureBytes(width, height, 1, &picBytes)) return false;
  if (m_nCount == 0) return true;
  if (index < 0) return false;
  // After a failed rescale the copies are gone while the size stays the
  // last good one: rebuild them then as well.
  const bool stale = width != m_nCurWidth || height != m_nCurHeight || !m_ppCur;
  if (stale && !_CreateNewCurMaskBuffer(width, height)) return false;
  uint8_t* const overlay = m_ppCur[index % m_nCount];
  const int64_t pixels = static_cast<int64_t>(width) * height;
  constexpr int kRun = 16;
  const int runs = pixels / kRun > INT32_MAX ? 0 : static_cast<int>((pixels + kRun - 1) / kRun);
  const int bands = team && runs > 0 ? zc::BandCount(*team, runs, 1, 8 * kRun) : 1;
  if (bands <= 1) {
    _Do(frame, width, height, overlay);
    return true;
  }
  uint8_t* const px = static_cast<uint8_t*>(frame);
  zc::ForEachRowBand(*team, runs, 1, bands, [&](int r0, int r1) {
    const int64_t p0 = static_cast<int64_t>(r0) * kRun;
    const int64_t p1 = r1 == runs ? pixels : static_cast<int64_t>(r1) * kRun;
    _Do(px + 4 * p0, static_cast<int>(p1 - p0), 1, overlay + 4 * p0);
  });
  return true;
}

bool CThreadTeam::Do(CVideoBgMgr& overlays, void* frame, int index, int width, int height) {
  return overlays._DoOn(frame, index, width, height, this);
}
