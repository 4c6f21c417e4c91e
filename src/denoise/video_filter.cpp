// CVideoFilter: the object, its buffers, and the temporal filter's frame loop.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "ZetConv2.h"
#include "ZetConv2Parallel.h"
#include "denoise/denoise_kernels.h"
#include "frame/bands.h"

CVideoFilter::CVideoFilter(int accel, int complexity)
    : m_pMvBack(nullptr),
      m_pMvFwd(nullptr),
      m_pBuf0(nullptr),
      m_pBuf1(nullptr),
      m_pBuf2(nullptr),
      m_pPicPrev(nullptr),
      m_pPicCur(nullptr),
      m_pPicNext(nullptr),
      m_eColorType(static_cast<E_ColorType>(0)),
      m_nFrameCount(0),
      m_nWidth(0),
      m_nHeight(0),
      m_nFrameSize(0),
      m_bInited(0),
      m_bAccel(accel),
      m_nComplexity(complexity) {
  const zc::DenoiseKernels& k = zc::DenoiseKernelsFor(zc::DenoiseLevelFor(accel));
  m_pfnCalcSad = k.calcSad;
  m_pfnTFOneBlock2 = k.tfOneBlock2;
  m_pfnTFOneChrBlock2 = k.tfOneChrBlock2;
  m_pfnTFOneBlock3 = k.tfOneBlock3;
  m_pfnTFOneChrBlock3 = k.tfOneChrBlock3;
}

namespace zc {

const DenoiseKernels kDenoisePlain = {
    SimdLevel::kPlain, SpacePlane_C,  CalcBlockSad_C,  BlockSearch_C,
    TFOneBlock2_C,     TFOneChrBlock2_C, TFOneBlock3_C, TFOneChrBlock3_C,
    nullptr,           nullptr,          nullptr,          nullptr,          nullptr,
};
#ifdef ZC_HAVE_SIMD
const DenoiseKernels kDenoiseSse2 = {
    SimdLevel::kSse2,  SpacePlane_SSE2,     CalcBlockSad_SSE2, BlockSearch_SSE2,
    TFOneBlock2_SSE2,  TFOneChrBlock2_SSE2, TFOneBlock3_SSE2,  TFOneChrBlock3_SSE2,
    nullptr,           nullptr,             nullptr,            nullptr,            nullptr,
};
// The search compares 8-byte rows: 128 bits is its width.  The temporal
// block kernels take four rows (both chroma planes) per 256-bit register,
// the runs of blocks 32 bytes of a row.
const DenoiseKernels kDenoiseAvx2 = {
    SimdLevel::kAvx2,  SpacePlane_AVX2,     CalcBlockSad_SSE2, BlockSearch_SSE2,
    TFOneBlock2_AVX2,  TFOneChrBlock2_AVX2, TFOneBlock3_AVX2,  TFOneChrBlock3_AVX2,
    TFRun2_AVX2,       TFLumaRun3_AVX2,     TFChromaRun3_AVX2, nullptr,            nullptr,
};
#endif
#ifdef ZC_HAVE_AVX512
// The spatial smoother's wavefront takes 32 rows per 512-bit register (16
// of each chroma plane), the runs of blocks 64 bytes of a row, the
// zero-vector SADs eight blocks.
const DenoiseKernels kDenoiseAvx512 = {
    SimdLevel::kAvx512, SpacePlane_AVX512,   CalcBlockSad_SSE2, BlockSearch_SSE2,
    TFOneBlock2_AVX2,   TFOneChrBlock2_AVX2, TFOneBlock3_AVX2,  TFOneChrBlock3_AVX2,
    TFRun2_AVX512,      TFLumaRun3_AVX512,   TFChromaRun3_AVX512, SpaceChroma_AVX512, ZeroSads_AVX512,
};
#endif

const DenoiseKernels& DenoiseKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2, AVX-512.
  static const DenoiseKernels* const kByLevel[kSimdLevelCount] = {
      &kDenoisePlain, ZC_VECTOR_KERNEL(&kDenoiseSse2), nullptr, ZC_VECTOR_KERNEL(&kDenoiseAvx2),
      ZC_AVX512_KERNEL(&kDenoiseAvx512)};
  return LevelTable(kByLevel, level);
}

SimdLevel DenoiseLevelFor(int accel) {
  return accel ? SimdLevelFor(static_cast<uint32_t>(accel)) : SimdLevel::kPlain;
}

}  // namespace zc

// The kernels by the names of the interface: the plain set and the
// accelerated (128-bit) set, which is the plain one where no vector kernels
// are built.
#ifdef ZC_HAVE_SIMD
#define ZC_ACCEL(name) zc::name##_SSE2
#else
#define ZC_ACCEL(name) zc::name##_C
#endif
int CVideoFilter::CalcBlockSad(uint8_t* a, uint8_t* b, int strideA, int strideB) {
  return zc::CalcBlockSad_C(a, b, strideA, strideB);
}
int CVideoFilter::MMXCalcBlockSad8x8(uint8_t* a, uint8_t* b, int strideA, int strideB) {
  return ZC_ACCEL(CalcBlockSad)(a, b, strideA, strideB);
}
int CVideoFilter::TFOneBlock2(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef) {
  return zc::TFOneBlock2_C(cur, ref, strideCur, strideRef);
}
int CVideoFilter::MMXTFOneBlock2(uint8_t* cur, uint8_t* ref, int strideCur, int strideRef) {
  return ZC_ACCEL(TFOneBlock2)(cur, ref, strideCur, strideRef);
}
int CVideoFilter::TFOneChrBlock2(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV,
                                 int strideCur, int strideRef) {
  return zc::TFOneChrBlock2_C(curU, refU, curV, refV, strideCur, strideRef);
}
int CVideoFilter::MMXTFOneChrBlock2(uint8_t* curU, uint8_t* refU, uint8_t* curV, uint8_t* refV,
                                    int strideCur, int strideRef) {
  return ZC_ACCEL(TFOneChrBlock2)(curU, refU, curV, refV, strideCur, strideRef);
}
int CVideoFilter::TFOneBlock3(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur,
                              int strideRef) {
  return zc::TFOneBlock3_C(cur, prev, next, strideCur, strideRef);
}
int CVideoFilter::MMXTFOneBlock3(uint8_t* cur, uint8_t* prev, uint8_t* next, int strideCur,
                                 int strideRef) {
  return ZC_ACCEL(TFOneBlock3)(cur, prev, next, strideCur, strideRef);
}
int CVideoFilter::TFOneChrBlock3(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV,
                                 uint8_t* nextU, uint8_t* nextV, int strideCur, int strideRef) {
  return zc::TFOneChrBlock3_C(curU, prevU, curV, prevV, nextU, nextV, strideCur, strideRef);
}
int CVideoFilter::MMXTFOneChrBlock3(uint8_t* curU, uint8_t* prevU, uint8_t* curV, uint8_t* prevV,
                                    uint8_t* nextU, uint8_t* nextV, int strideCur, int strideRef) {
  return ZC_ACCEL(TFOneChrBlock3)(curU, prevU, curV, prevV, nextU, nextV, strideCur, strideRef);
}

CVideoFilter::~CVideoFilter() { _ReleaseBuffers(); }

void CVideoFilter::_ReleaseBuffers() {
  delete[] m_pMvBack;
  delete[] m_pMvFwd;
  delete[] m_pBuf0;
  delete[] m_pBuf1;
  delete[] m_pBuf2;
  delete m_pPicPrev;
  delete m_pPicCur;
  delete m_pPicNext;
  m_pMvBack = m_pMvFwd = nullptr;
  m_pBuf0 = m_pBuf1 = m_pBuf2 = nullptr;
  m_pPicPrev = m_pPicCur = m_pPicNext = nullptr;
}

void CVideoFilter::ChangeComplexity(int complexity) { m_nComplexity = complexity; }

void CVideoFilter::StopFilter() { m_nFrameCount = 0; }

int CVideoFilter::InitFilter(int width, int height, E_ColorType type) {
  if (type != E_ColorType_YV12) return 0;
  if (width <= 0 || height <= 0) return 0;
  const int64_t pixels = static_cast<int64_t>(width) * height;  // fits: both are below 2^31
  if (pixels > INT32_MAX) return 0;
  const int64_t frameSize = pixels * 3 / 2;
  if (frameSize > INT32_MAX) return 0;
  if (m_bInited == 1 && width == m_nWidth && height == m_nHeight && m_eColorType == E_ColorType_YV12)
    return 1;

  m_bInited = 0;
  _ReleaseBuffers();
  m_nWidth = width;
  m_nHeight = height;
  m_nFrameSize = static_cast<int32_t>(frameSize);
  m_eColorType = E_ColorType_YV12;

  const size_t blocks = static_cast<size_t>(height / 8) * static_cast<size_t>(width / 8);
  // new[] of zero entries still yields a distinct pointer, so a picture
  // without whole blocks initialises like any other.
  m_pMvBack = new (std::nothrow) S_MV[blocks];
  m_pMvFwd = new (std::nothrow) S_MV[blocks];
  m_pBuf0 = new (std::nothrow) uint8_t[m_nFrameSize];
  m_pBuf1 = new (std::nothrow) uint8_t[m_nFrameSize];
  m_pBuf2 = new (std::nothrow) uint8_t[m_nFrameSize];
  if (!m_pMvBack || !m_pMvFwd || !m_pBuf0 || !m_pBuf1 || !m_pBuf2) return 0;

  m_pPicPrev = InitPicInfo(m_pBuf0);
  m_pPicCur = InitPicInfo(m_pBuf1);
  m_pPicNext = InitPicInfo(m_pBuf2);
  if (!m_pPicPrev || !m_pPicCur || !m_pPicNext) return 0;

  m_nFrameCount = 0;
  m_bInited = 1;
  return 1;
}

PictureInfo* CVideoFilter::InitPicInfo(uint8_t* buffer) {
  PictureInfo* info = new (std::nothrow) PictureInfo;
  if (!info) return nullptr;
  const int64_t luma = static_cast<int64_t>(m_nWidth) * m_nHeight;
  info->pY = buffer;
  info->pV = buffer + luma;
  info->pU = buffer + luma * 5 / 4;
  return info;
}

int CVideoFilter::DoTempalFilter(uint8_t* frame, int width, int height, E_ColorType type) {
  return _DoTempal(frame, width, height, type, nullptr);
}

// With a team: the copy in runs as bands first (a block's search reads the
// next picture up to seven rows outside its own block row), then bands of
// block rows are searched, filtered and copied out; the rows below the last
// whole block row go out with the last band.
int CVideoFilter::_DoTempal(uint8_t* frame, int width, int height, E_ColorType type, CThreadTeam* team) {
  if (!InitFilter(width, height, type)) return 0;
  if (!frame) return 0;
  const size_t size = static_cast<size_t>(m_nFrameSize);
  const int rows = m_nHeight / 8;
  const int bands = team && rows > 0 ? zc::BandCount(*team, rows, 1, 12 * static_cast<int64_t>(m_nWidth) * 8) : 1;
  // Byte ranges of the picture that belong to block rows [r0, r1) of `rows`
  // (the last one takes everything below): luma, then both chroma planes.
  const size_t luma = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight);
  const size_t cw = static_cast<size_t>(m_nWidth / 2);
  auto forRows = [&](int r0, int r1, auto&& copy) {
    const size_t y0 = static_cast<size_t>(8 * r0) * m_nWidth;
    const size_t y1 = r1 == rows ? luma : static_cast<size_t>(8 * r1) * m_nWidth;
    copy(0 + y0, y1 - y0);
    const size_t c0 = static_cast<size_t>(4 * r0) * cw, chroma = (size - luma) / 2;
    const size_t c1 = r1 == rows ? chroma : static_cast<size_t>(4 * r1) * cw;
    copy(luma + c0, c1 - c0);
    copy(luma + chroma + c0, (r1 == rows ? size - luma - chroma : c1) - c0);
  };
  uint8_t* const next = m_pPicNext->pY;
  uint8_t* const cur = m_pPicCur->pY;
  PictureInfo* const prev = m_nFrameCount == 1 ? nullptr : m_pPicPrev;
  auto copyIn = [&](size_t at, size_t n) { std::memcpy(next + at, frame + at, n); };
  auto copyOut = [&](size_t at, size_t n) { std::memcpy(frame + at, cur + at, n); };
  // With a team the copy in and the filter run as two passes of the same
  // bands, so each task copies in the rows it then filters, and the same
  // rows of the three pictures stay with the same thread from frame to
  // frame (the pictures rotate).  Measured at 3840x2160 on 8 threads: 0.42
  // ms a frame, against 0.74 with the copy in done inside the filtering
  // bands, claimed in turn.
  bool rowByRow = false;
  if (bands > 1) {
    zc::ForEachRowBand(*team, rows, 1, bands, [&](int r0, int r1) { forRows(r0, r1, copyIn); });
  } else if (m_nFrameCount != 0 && rows > 0) {
    // One block row at a time, the copy in one block row ahead of the
    // filter (whose search reads up to seven rows below its block row) and
    // the copy out right behind it: the rows are still in cache for both,
    // where three pictures and the frame do not fit.
    forRows(0, rows < 2 ? rows : 2, copyIn);
    for (int r = 0; r < rows; ++r) {
      if (r + 2 < rows) forRows(r + 2, r + 3, copyIn);
      _TempalRows(prev, m_pPicCur, m_pPicNext, r, r + 1);
      forRows(r, r + 1, copyOut);
    }
    rowByRow = true;
  } else {
    std::memcpy(next, frame, size);
  }

  int delivered = 0;
  if (m_nFrameCount != 0) {
    if (rowByRow) {
      // filtered and copied out above
    } else if (bands > 1) {
      zc::ForEachRowBand(*team, rows, 1, bands, [&](int r0, int r1) {
        _TempalRows(prev, m_pPicCur, m_pPicNext, r0, r1);
        forRows(r0, r1, copyOut);
      });
    } else {
      TempalFilter(prev, m_pPicCur, m_pPicNext);
      std::memcpy(frame, m_pPicCur->pY, size);
    }
    delivered = 1;
  }
  // Saturate: a count wrapping to 0 or 1 would restart the sequence.
  if (m_nFrameCount < INT32_MAX) ++m_nFrameCount;

  PictureInfo* const oldPrev = m_pPicPrev;
  m_pPicPrev = m_pPicCur;
  m_pPicCur = m_pPicNext;
  m_pPicNext = oldPrev;
  return delivered;
}

namespace {

// Asks for block row r of a picture ahead of use: the eight luma rows and
// the four rows of each chroma plane.  The row stride is long, so these
// short strided runs are not caught by the hardware prefetcher.
void PrefetchBlockRow(const PictureInfo* p, int w, int r) {
  if (!p) return;
  const int cw = w / 2;
  for (int i = 0; i < 8; ++i) {
    const uint8_t* row = p->pY + static_cast<ptrdiff_t>(8 * r + i) * w;
    for (int x = 0; x < w; x += 64) __builtin_prefetch(row + x);
  }
  for (int i = 0; i < 4; ++i) {
    const uint8_t* u = p->pU + static_cast<ptrdiff_t>(4 * r + i) * cw;
    const uint8_t* v = p->pV + static_cast<ptrdiff_t>(4 * r + i) * cw;
    for (int x = 0; x < cw; x += 64) {
      __builtin_prefetch(u + x);
      __builtin_prefetch(v + x);
    }
  }
}

// The number of blocks from c on (at least 1) whose vectors in both fields
// equal those of block c.
int RunLength(const S_MV* a, const S_MV* b, int c, int cols) {
  int n = 1;
  while (c + n < cols && a[c + n].x == a[c].x && a[c + n].y == a[c].y && b[c + n].x == b[c].x &&
         b[c + n].y == b[c].y)
    ++n;
  return n;
}

}  // namespace

void CVideoFilter::TempalFilter(PictureInfo* prev, PictureInfo* cur, PictureInfo* next) {
  _TempalRows(prev, cur, next, 0, m_nHeight / 8);
}

void CVideoFilter::_TempalRows(PictureInfo* prev, PictureInfo* cur, PictureInfo* next, int rowBegin,
                               int rowEnd) {
  if (!cur || (!prev && !next)) return;
  const int w = m_nWidth;
  const int cw = w / 2;
  const int cols = w / 8;
  const int rows = rowEnd;
  // Neighbouring blocks with the same vectors go through the level's run
  // kernels in one call, unless block kernels other than the level's are set.
  const zc::DenoiseKernels& k = zc::DenoiseKernelsFor(zc::DenoiseLevelFor(m_bAccel));
  const bool runs3 = k.lumaRun3 && m_pfnTFOneBlock3 == k.tfOneBlock3 && m_pfnTFOneChrBlock3 == k.tfOneChrBlock3;
  const bool runs2 = k.run2 && m_pfnTFOneBlock2 == k.tfOneBlock2 && m_pfnTFOneChrBlock2 == k.tfOneChrBlock2;

  // Block row by block row: the backward search (guided by the forward field
  // of the previous call), the forward search that then overwrites that row
  // of the guide, and the kernels, while the row's pixels are in cache.  The
  // searches read only their own block of cur, and the kernels write only
  // theirs, so this gives the same result as whole-frame passes.
  if (prev && next) {
    for (int r = rowBegin; r < rows; ++r) {
      if (r + 1 < rows) {
        PrefetchBlockRow(cur, w, r + 1);
        PrefetchBlockRow(prev, w, r + 1);
        PrefetchBlockRow(next, w, r + 1);
      }
      _MotionEstRows(cur, prev, m_pMvBack, m_pMvFwd, r, r + 1);
      _MotionEstRows(cur, next, m_pMvFwd, nullptr, r, r + 1);
      const S_MV* const backRow = m_pMvBack + r * cols;
      const S_MV* const fwdRow = m_pMvFwd + r * cols;
      for (int c = 0, n; c < cols; c += n) {
        const S_MV back = backRow[c];
        const S_MV fwd = fwdRow[c];
        n = runs3 ? RunLength(backRow, fwdRow, c, cols) : 1;
        const ptrdiff_t lumaCur = static_cast<ptrdiff_t>(8 * r) * w + 8 * c;
        const ptrdiff_t lumaPrev = lumaCur + back.y * w + back.x, lumaNext = lumaCur + fwd.y * w + fwd.x;
        // Chroma follows the luma vector halved, rounded down.
        const ptrdiff_t chrCur = static_cast<ptrdiff_t>(4 * r) * cw + 4 * c;
        const ptrdiff_t chrPrev = chrCur + (back.y >> 1) * cw + (back.x >> 1);
        const ptrdiff_t chrNext = chrCur + (fwd.y >> 1) * cw + (fwd.x >> 1);
        if (n > 1) {
          k.lumaRun3(cur->pY + lumaCur, prev->pY + lumaPrev, next->pY + lumaNext, w, 8 * n, 8);
          k.chromaRun3(cur->pU + chrCur, prev->pU + chrPrev, next->pU + chrNext, cw, 4 * n, 4);
          k.chromaRun3(cur->pV + chrCur, prev->pV + chrPrev, next->pV + chrNext, cw, 4 * n, 4);
          continue;
        }
        m_pfnTFOneBlock3(cur->pY + lumaCur, prev->pY + lumaPrev, next->pY + lumaNext, w, w);
        m_pfnTFOneChrBlock3(cur->pU + chrCur, prev->pU + chrPrev, cur->pV + chrCur,
                            prev->pV + chrPrev, next->pU + chrNext, next->pV + chrNext, cw, cw);
      }
    }
    return;
  }

  PictureInfo* ref = prev ? prev : next;
  S_MV* field = prev ? m_pMvBack : m_pMvFwd;
  for (int r = rowBegin; r < rows; ++r) {
    if (r + 1 < rows) {
      PrefetchBlockRow(cur, w, r + 1);
      PrefetchBlockRow(ref, w, r + 1);
    }
    _MotionEstRows(cur, ref, field, nullptr, r, r + 1);
    const S_MV* const row = field + r * cols;
    for (int c = 0, n; c < cols; c += n) {
      const S_MV mv = row[c];
      n = runs2 ? RunLength(row, row, c, cols) : 1;
      const ptrdiff_t lumaCur = static_cast<ptrdiff_t>(8 * r) * w + 8 * c;
      const ptrdiff_t lumaRef = lumaCur + mv.y * w + mv.x;
      // Two-picture mode halves the vector rounding toward zero.
      const ptrdiff_t chrCur = static_cast<ptrdiff_t>(4 * r) * cw + 4 * c;
      const ptrdiff_t chrRef = chrCur + (mv.y / 2) * cw + (mv.x / 2);
      if (n > 1) {
        k.run2(cur->pY + lumaCur, ref->pY + lumaRef, w, 8 * n, 8);
        k.run2(cur->pU + chrCur, ref->pU + chrRef, cw, 4 * n, 4);
        k.run2(cur->pV + chrCur, ref->pV + chrRef, cw, 4 * n, 4);
        continue;
      }
      m_pfnTFOneBlock2(cur->pY + lumaCur, ref->pY + lumaRef, w, w);
      m_pfnTFOneChrBlock2(cur->pU + chrCur, ref->pU + chrRef, cur->pV + chrCur, ref->pV + chrRef,
                          cw, cw);
    }
  }
}

int CThreadTeam::DoTempalFilter(CVideoFilter& filter, uint8_t* frame, int width, int height, E_ColorType type) {
  return filter._DoTempal(frame, width, height, type, this);
}
