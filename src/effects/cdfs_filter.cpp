/*
 * Runs one selected effect in place on a frame of four-byte pixels, together with the mask
 * pictures that effect needs. Initial picks the kernel for the type and processor flags, keeps the
 * masks at their source size and fills a separate set of working planes. Both public ways in, with
 * or without a thread team, end in _DoFilter, which rebuilds the working planes when the frame
 * size changes and then calls the kernel once or in bands. Until Initial has selected an effect,
 * frames of a valid size pass through unchanged.
 */
#include <cstring>
#include <new>

#include "ZetConv2Parallel.h"
#include "effects/effect_table.h"
#include "effects/sketch_effects_kernels.h"
#include "frame/bands.h"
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

// The scaler is left null and made by Initial, where a failed allocation can be reported as false.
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

// The four planes are one allocation that starts at planes[0], so freeing that pointer frees them
// all. It must go before the record that holds it.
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
  // With a count of zero, _DoFilter no longer takes the null m_pCurMask for a reason to rebuild,
  // and the replaced function pointers keep the old kernel from being called without its planes.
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

  // A failure above this point leaves the previous effect working; from here on its masks are
  // gone.
  _DropMasks();
  const size_t count = masks->size();

  const zc::EffectEntry* entry = zc::GetEffectEntry(static_cast<int>(type), zc::SimdLevelFor(m_nCpuFlags));
  if (!entry) return false;
  // FilterNone takes zero to four masks, while other types need exactly the count in their table
  // entry.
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

  // Each allocation is tried only if the one before succeeded, so a null planes stands for any
  // failure and one _DropMasks frees whatever was obtained.
  m_ppSrcMask = static_cast<uint8_t**>(AlignedCalloc(count * sizeof(uint8_t*), zc::kRecordAlign));
  uint8_t* src = m_ppSrcMask ? static_cast<uint8_t*>(AlignedCalloc(picBytes * count, zc::kBlockAlign)) : nullptr;
  if (m_ppSrcMask) m_ppSrcMask[0] = src;
  if (src) m_pCurMask = static_cast<DFS::MaskPlanes*>(AlignedCalloc(sizeof(DFS::MaskPlanes), zc::kRecordAlign));
  // Four planes are made whatever the mask count, so the init function and the kernel get four
  // valid pointers.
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
  // Init runs once the planes are filled, here and after each rescale. It is given only the
  // working planes, so its changes do not build up in the source copies.
  m_pfnInit(width, height, m_pCurMask);
  return true;
}

bool CDFSFilter::_CreateNewCurMaskBuffer(int width, int height) {
  _ReleaseCurMaskBitmap();
  size_t picBytes;
  if (!zc::PictureBytes(width, height, 4, &picBytes)) return false;
  // The scaler exists here, because _DoFilter gets this far only with a type that Initial has set.
  // Scaling starts from the source masks, so repeated size changes do not add up their losses.
  zc::SetUpScaler(m_pScale, m_nSrcWidth, m_nSrcHeight, width, height);
  if (m_nMaskCount > 0) {
    m_pCurMask = static_cast<DFS::MaskPlanes*>(AlignedCalloc(sizeof(DFS::MaskPlanes), zc::kRecordAlign));
    if (!m_pCurMask) return false;
    uint8_t* planes = static_cast<uint8_t*>(AlignedCalloc(picBytes * 4, zc::kBlockAlign));
    if (!planes) {
      // A record without planes must not remain, since _DoFilter tests only the record pointer.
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

bool CDFSFilter::DoFilter(void* frame, int width, int height) { return _DoFilter(frame, width, height, nullptr); }

// Every type but 3 and 6 works pixel by pixel, pixel p of the frame with
// pixel p of each plane: bands are runs of pixels, 16 at a time so the
// vector variants see the alignment of the whole frame.  Types 3 and 6 run
// the inverted luma as bands, then the box mean and the per-pixel pass as
// bands of rows whose column sums start at their own first row.
bool CDFSFilter::_DoFilter(void* frame, int width, int height, CThreadTeam* team) {
  if (!frame) return false;
  size_t picBytes;
  if (!zc::PictureBytes(width, height, 4, &picBytes)) return false;
  if (m_eType == DFS::FilterNone) return true;
  // After a failed rescale the planes are gone while the size stays the
  // last good one: rebuild them then as well.
  const bool stale = width != m_nCurWidth || height != m_nCurHeight || (m_nMaskCount > 0 && !m_pCurMask);
  // The rebuild finishes on the calling thread before any band starts, so the bands work with
  // fixed plane pointers.
  if (stale && !_CreateNewCurMaskBuffer(width, height)) return false;
  uint8_t* const px = static_cast<uint8_t*>(frame);
  zc::SketchBands sketch;
  const bool isSketch = zc::SketchBandsOf(m_pfnFilter, &sketch);
  const int64_t pixels = static_cast<int64_t>(width) * height;
  constexpr int kRun = 16;
  const int bands = !team || !m_pCurMask || width <= 0 || height <= 0 ? 1
                    : isSketch ? zc::BandCount(*team, height, 1, 24 * static_cast<int64_t>(width))
                    : pixels / kRun > INT32_MAX ? 1
                                                : zc::BandCount(*team, static_cast<int>(pixels / kRun), 1, 16 * kRun);
  if (bands <= 1) {
    m_pfnFilter(px, width, height, m_pCurMask);
  } else if (isSketch) {
    const zc::MaskPlanesView v = zc::SketchView(m_pCurMask);
    // The luma of the whole frame comes first, because the box mean at the edge of a band needs
    // rows that belong to its neighbours.
    zc::ForEachRowBand(*team, height, 1, bands,
                       [&](int y0, int y1) { zc::SketchLumaRows(*sketch.kern, px, width, v, y0, y1); });
    // A slot holds one 16-bit sum per column, then one byte per column, each part rounded up to 64
    // bytes. Width 100 gives 256 + 128 = 384.
    const size_t colBytes = (2 * static_cast<size_t>(width) + 63) & ~size_t{63};
    const size_t slotBytes = colBytes + ((static_cast<size_t>(width) + 63) & ~size_t{63});
    CThreadTeamScratch scratch(*team, slotBytes * static_cast<size_t>(zc::BandSlots(*team, bands)));
    if (!scratch.get()) {
      m_pfnFilter(px, width, height, m_pCurMask);
      return true;
    }
    zc::ForEachBandSlot(*team, bands, [&](int b, int slot) {
      const int y0 = zc::BandBegin(b, bands, height, 1), y1 = zc::BandBegin(b + 1, bands, height, 1);
      uint8_t* mine = scratch.get() + slot * slotBytes;
      // The scratch goes by slot, not by band, and a band without rows is skipped.
      if (y1 > y0) sketch.rows(px, width, height, v, *sketch.kern, y0, y1, reinterpret_cast<uint16_t*>(mine), mine + colBytes);
    });
  } else {
    // Rounding up keeps the leftover pixels: 1000 x 3 gives 3000 pixels and 188 runs, the last
    // with 8 pixels, and p1 stops at 3000 rather than 3008.
    const int runs = static_cast<int>((pixels + kRun - 1) / kRun);
    zc::ForEachRowBand(*team, runs, 1, bands, [&](int r0, int r1) {
      const int64_t p0 = static_cast<int64_t>(r0) * kRun;
      const int64_t p1 = r1 == runs ? pixels : static_cast<int64_t>(r1) * kRun;
      DFS::MaskPlanes part;
      for (int k = 0; k < 4; ++k) part.planes[k] = m_pCurMask->planes[k] ? m_pCurMask->planes[k] + 4 * p0 : nullptr;
      // The kernel sees the band as a picture one row high, with the frame and plane pointers
      // moved by the same 4 * p0 bytes.
      m_pfnFilter(px + 4 * p0, static_cast<int>(p1 - p0), 1, &part);
    });
  }
  return true;
}

bool CThreadTeam::DoFilter(CDFSFilter& filter, void* frame, int width, int height) {
  return filter._DoFilter(frame, width, height, this);
}
