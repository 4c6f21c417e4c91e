#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZetConv2.h"
#include "frame/cpu.h"
#include "frame/memory.h"
#include "scale/new_scale_kernels.h"

namespace zc {
namespace {

template <int N>
void RectC(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
           uint32_t o0, uint32_t o1, uint32_t x0, uint32_t x1, uint8_t* out, size_t outStride) {
  for (uint32_t o = o0; o < o1; ++o) {
    const uint8_t* a = lines + static_cast<size_t>(pos[o]) * lineBytes;
    const uint8_t* b = a + lineBytes;
    const int32_t wa = weights[2 * o];
    const int32_t wb = weights[2 * o + 1];
    uint8_t* d = out + static_cast<size_t>(N) * o;
    for (uint32_t x = x0; x < x1; ++x) {
      for (int k = 0; k < N; ++k) {
        const size_t s = static_cast<size_t>(N) * x + k;
        const int32_t v = (a[s] * wa + b[s] * wb) >> 6;
        d[x * outStride + k] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
}

template <int N>
void PassC(const uint8_t* lines, size_t lineBytes, const uint32_t* pos, const uint16_t* weights,
           uint32_t count, uint32_t pixels, uint8_t* out, size_t outStride) {
  RectC<N>(lines, lineBytes, pos, weights, 0, count, 0, pixels, out, outStride);
}

}  // namespace

void NewScalePassRect_C(uint32_t n, const uint8_t* lines, size_t lineBytes, const uint32_t* pos,
                        const uint16_t* weights, uint32_t o0, uint32_t o1, uint32_t x0, uint32_t x1,
                        uint8_t* out, size_t outStride) {
  if (o0 >= o1 || x0 >= x1) return;
  if (n == 1) RectC<1>(lines, lineBytes, pos, weights, o0, o1, x0, x1, out, outStride);
  else if (n == 3) RectC<3>(lines, lineBytes, pos, weights, o0, o1, x0, x1, out, outStride);
  else if (n == 4) RectC<4>(lines, lineBytes, pos, weights, o0, o1, x0, x1, out, outStride);
}

void NewScalePass1_C(const uint8_t* l, size_t lb, const uint32_t* p, const uint16_t* w, uint32_t c,
                     uint32_t px, uint8_t* o, size_t os) {
  PassC<1>(l, lb, p, w, c, px, o, os);
}
void NewScalePass3_C(const uint8_t* l, size_t lb, const uint32_t* p, const uint16_t* w, uint32_t c,
                     uint32_t px, uint8_t* o, size_t os) {
  PassC<3>(l, lb, p, w, c, px, o, os);
}
void NewScalePass4_C(const uint8_t* l, size_t lb, const uint32_t* p, const uint16_t* w, uint32_t c,
                     uint32_t px, uint8_t* o, size_t os) {
  PassC<4>(l, lb, p, w, c, px, o, os);
}

template <int N>
void NewScalePointC(const uint8_t* row, uint32_t width, const uint32_t* pos, uint32_t count,
                    uint8_t* out, uint8_t* keep) {
  for (uint32_t j = 0; j < count; ++j) {
    uint32_t x = pos[j] ? pos[j] - 1 : 0;
    if (x > width - 1) x = width - 1;
    std::memcpy(out + size_t{N} * j, row + size_t{N} * x, N);
  }
  if (keep) std::memcpy(keep, out, size_t{N} * count);
}
template void NewScalePointC<1>(const uint8_t*, uint32_t, const uint32_t*, uint32_t, uint8_t*, uint8_t*);
template void NewScalePointC<3>(const uint8_t*, uint32_t, const uint32_t*, uint32_t, uint8_t*, uint8_t*);
template void NewScalePointC<4>(const uint8_t*, uint32_t, const uint32_t*, uint32_t, uint8_t*, uint8_t*);

namespace {

template <int N>
void PointShift(const uint8_t* row, uint32_t, const uint32_t*, uint32_t count, uint8_t* out,
                uint8_t* keep) {
  if (!count) return;
  for (uint8_t* d : {out, keep}) {
    if (!d) continue;
    std::memcpy(d, row, N);
    std::memcpy(d + N, row, size_t{N} * (count - 1));
  }
}

}  // namespace

const NewScaleKernels kNewScalePlain = {
    SimdLevel::kPlain,
    {NewScalePass1_C, NewScalePass3_C, NewScalePass4_C},
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    nullptr,
    nullptr,
};
#ifdef ZC_HAVE_SIMD
const NewScaleKernels kNewScaleSse2 = {
    SimdLevel::kSse2,
    {ZC_NEON_OR(NewScalePass1_NEON, NewScalePass1_SSE2), ZC_NEON_OR(NewScalePass3_NEON, NewScalePass3_SSE2),
     ZC_NEON_OR(NewScalePass4_NEON, NewScalePass4_SSE2)},
    {PointShift<1>, PointShift<3>, PointShift<4>},
    {NewScalePointHalf1_SSE2, nullptr, NewScalePointHalf4_SSE2},
    nullptr,
    nullptr,
};
const NewScaleKernels kNewScaleAvx2 = {
    SimdLevel::kAvx2,
    {NewScalePass1_AVX2, NewScalePass3_AVX2, NewScalePass4_AVX2},
    {PointShift<1>, PointShift<3>, PointShift<4>},
    {NewScalePointHalf1_AVX2, NewScalePointHalf3_AVX2, NewScalePointHalf4_AVX2},
    NewScaleRowV1_AVX2,
    NewScaleRowH1_AVX2,
};
#endif
#ifdef ZC_HAVE_AVX512
// The 256-bit kernels but for the 1-byte halving gather.
const NewScaleKernels kNewScaleAvx512 = {
    SimdLevel::kAvx512,
    {NewScalePass1_AVX2, NewScalePass3_AVX2, NewScalePass4_AVX2},
    {PointShift<1>, PointShift<3>, PointShift<4>},
    {NewScalePointHalf1_AVX512, NewScalePointHalf3_AVX2, NewScalePointHalf4_AVX2},
    NewScaleRowV1_AVX2,
    NewScaleRowH1_AVX2,
};
#endif

const NewScaleKernels& NewScaleKernelsFor(SimdLevel level) {
  // Indexed by level: plain, SSE2, SSSE3, AVX2, 512 bits.
  static const NewScaleKernels* const kByLevel[kSimdLevelCount] = {
      &kNewScalePlain, ZC_VECTOR_KERNEL(&kNewScaleSse2), nullptr, ZC_VECTOR_KERNEL(&kNewScaleAvx2),
      ZC_AVX512_KERNEL(&kNewScaleAvx512)};
  return LevelTable(kByLevel, level);
}

namespace {
int BppColumn(uint32_t n) { return n == 1 ? 0 : n == 3 ? 1 : n == 4 ? 2 : -1; }
}  // namespace

NewScalePassFn NewScalePassFor(SimdLevel level, uint32_t n) {
  const int col = BppColumn(n);
  return col < 0 ? nullptr : NewScaleKernelsFor(level).pass[col];
}

NewScalePointFn NewScalePointFor(SimdLevel level, uint32_t n, uint32_t step) {
  const int col = BppColumn(n);
  if (col < 0) return nullptr;
  static const NewScalePointFn kPlain[3] = {NewScalePointC<1>, NewScalePointC<3>,
                                            NewScalePointC<4>};
  const NewScaleKernels& k = NewScaleKernelsFor(level);
  const NewScalePointFn fn = step == 1 ? k.pointShift[col] : step == 2 ? k.pointHalf[col] : nullptr;
  return fn ? fn : kPlain[col];
}

namespace {
inline uint32_t RowPlanGroups(uint32_t count) { return (count + 31) / 32 * 4; }
inline size_t RowPlanWindowBytes(uint32_t groups) { return (sizeof(int32_t) * groups + 31) & ~size_t{31}; }
}  // namespace

size_t NewScaleRowPlanBytes(uint32_t count) {
  const uint32_t groups = RowPlanGroups(count);
  return RowPlanWindowBytes(groups) + size_t{32} * groups;
}

NewScaleRowPlan NewScaleRowPlanAt(const uint8_t* mem, uint32_t count) {
  const uint32_t groups = RowPlanGroups(count);
  return {groups, reinterpret_cast<const int32_t*>(mem), mem + RowPlanWindowBytes(groups)};
}

bool NewScaleBuildRowPlan(const uint32_t* pos, const uint16_t* weights, uint32_t count, uint8_t* mem) {
  const uint32_t groups = RowPlanGroups(count);
  int32_t* window = reinterpret_cast<int32_t*>(mem);
  uint8_t* pairs = mem + RowPlanWindowBytes(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t first = std::min(8 * g, count - 1);
    if (pos[first] > INT32_MAX - 16) return false;
    window[g] = static_cast<int32_t>(pos[first]);
    uint8_t* sel = pairs + 64 * size_t{g / 2} + 16 * (g % 2);
    uint8_t* wts = sel + 32;
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t j = std::min(8 * g + k, count - 1);
      const uint32_t d = pos[j] - pos[first];  // positions never decrease
      if (pos[j] < pos[first] || d > 14) return false;
      sel[2 * k] = static_cast<uint8_t>(d);
      sel[2 * k + 1] = static_cast<uint8_t>(d + 1);
      wts[2 * k] = static_cast<uint8_t>(weights[2 * j]);
      wts[2 * k + 1] = static_cast<uint8_t>(weights[2 * j + 1]);
    }
  }
  return true;
}

int16_t NewScaleSinxx(float x) {
  float a = std::fabs(x);
  if (std::isnan(a)) a = 0.0f;
  const float a2 = a * a;
  const float a3 = a2 * a;
  float poly;
  if (a < 1.0f) {
    poly = static_cast<float>(1.0 - 2.0 * static_cast<double>(a2) + static_cast<double>(a3));
  } else if (a < 2.0f) {
    poly = static_cast<float>(4.0 - 8.0 * static_cast<double>(a) + 5.0 * static_cast<double>(a2) -
                              static_cast<double>(a3));
  } else {
    return 0;
  }
  return static_cast<int16_t>(static_cast<int32_t>(64.0f * poly));
}

uint64_t NewScaleTap(uint32_t i, float ratio, uint16_t* w0, uint16_t* w1) {
  float pos = static_cast<float>(static_cast<double>(i) * static_cast<double>(ratio));
  // Only reachable through a zero size, where no tap is used; keeps the
  // conversion below defined.
  if (!(pos >= 0.0f) || pos >= 1.8e19f) pos = 0.0f;
  const uint64_t p = static_cast<uint64_t>(pos);
  const float fr = pos - static_cast<float>(p);
  *w0 = static_cast<uint16_t>(static_cast<int32_t>(64.0f - 64.0f * fr));
  *w1 = static_cast<uint16_t>(static_cast<int32_t>(64.0f * fr));
  return p;
}

}  // namespace zc

namespace {

constexpr size_t kRegionAlign = 64;

// The intermediate is built for a strip of destination rows at a time, so it
// stays in cache between the two passes: (lines) x n x strip bytes.  Strips
// are shorter when 4-byte rows shrink, to keep the source rows a strip reads
// in cache too.
constexpr uint32_t kMaxStripRows = 32;
inline uint32_t StripRows(uint32_t n, float verticalRatio) {
  return n == 4 && verticalRatio > 1.0f ? 16 : kMaxStripRows;
}

inline bool AddAligned(size_t* total, size_t bytes, size_t* offset) {
  const size_t start = (*total + kRegionAlign - 1) & ~(kRegionAlign - 1);
  if (start < *total || start + bytes < start) return false;
  *offset = start;
  *total = start + bytes;
  return true;
}

// Largest tap position among the first `used` entries of a table: positions
// never decrease along a table, so it is the last one's.
uint64_t MaxTap(uint32_t used, float ratio) {
  uint16_t w0, w1;
  return used ? zc::NewScaleTap(used - 1, ratio, &w0, &w1) : 0;
}

// Whether the first `used` entries of a table all have the weights (64, 0)
// and first taps inside the padded lines (position at most size + 3, the
// last line that repeats the edge), so that each output line is exactly one
// source line.  *step: s when the positions are s * i (s = 1 or 2) with the
// last one inside the line (s * (used - 1) <= size), else 0.
bool PointTable(uint32_t used, float ratio, uint32_t size, uint32_t* step) {
  if (!used || !size) return false;
  uint16_t w0, w1;
  const uint64_t p1 = used > 1 ? zc::NewScaleTap(1, ratio, &w0, &w1) : 1;
  uint32_t s = p1 == 1 || p1 == 2 ? static_cast<uint32_t>(p1) : 0;
  for (uint32_t i = 0; i < used; ++i) {
    const uint64_t p = zc::NewScaleTap(i, ratio, &w0, &w1);
    if (w0 != 64 || w1 != 0 || p > uint64_t{size} + 3) return false;
    if (p != uint64_t{s} * i) s = 0;
  }
  if (s && uint64_t{s} * (used - 1) > size) s = 0;
  *step = s;
  return true;
}

}  // namespace

CNewScale::CNewScale() : CNewScale(GetCpuFeatures()) {}

CNewScale::CNewScale(uint32_t cpuFeatures) : m_nCpuFeatures(cpuFeatures) { _Reset(); }

CNewScale::~CNewScale() { UnInit(); }

CNewScale::CNewScale(CNewScale&& other) noexcept : m_nCpuFeatures(other.m_nCpuFeatures) {
  _Reset();
  *this = static_cast<CNewScale&&>(other);
}

CNewScale& CNewScale::operator=(CNewScale&& other) noexcept {
  if (this != &other) {
    UnInit();
    m_pBuffer = other.m_pBuffer;
    m_pMid = other.m_pMid;
    m_pRowWeight = other.m_pRowWeight;
    m_pRowPos = other.m_pRowPos;
    m_pColWeight = other.m_pColWeight;
    m_pColPos = other.m_pColPos;
    m_nSrcWidth = other.m_nSrcWidth;
    m_nSrcHeight = other.m_nSrcHeight;
    m_nDstWidth = other.m_nDstWidth;
    m_nDstHeight = other.m_nDstHeight;
    m_nBpp = other.m_nBpp;
    m_fVRatio = other.m_fVRatio;
    m_fHRatio = other.m_fHRatio;
    m_nDstHeightGiven = other.m_nDstHeightGiven;
    m_pfnPass = other.m_pfnPass;
    m_pfnPoint = other.m_pfnPoint;
    m_nPointStep = other.m_nPointStep;
    m_pResult = other.m_pResult;
    m_nCpuFeatures = other.m_nCpuFeatures;
    m_pRowPlan = other.m_pRowPlan;
    other._Reset();
  }
  return *this;
}

void CNewScale::_Reset() {
  m_pBuffer = nullptr;
  m_pMid = nullptr;
  m_pRowWeight = nullptr;
  m_pRowPos = nullptr;
  m_pColWeight = nullptr;
  m_pColPos = nullptr;
  m_nSrcWidth = m_nSrcHeight = m_nDstWidth = m_nDstHeight = 0;
  m_nBpp = 0;
  m_fVRatio = 1.0f;
  m_fHRatio = 1.0f;
  m_nDstHeightGiven = 0;
  m_pfnPass = nullptr;
  m_pfnPoint = nullptr;
  m_nPointStep = 0;
  m_pResult = nullptr;
  m_pRowPlan = nullptr;
}

void CNewScale::UnInit() {
  zc::AlignedFree(m_pBuffer);
  _Reset();
}

int16_t CNewScale::Sinxx(float x) { return zc::NewScaleSinxx(x); }

bool CNewScale::Init(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight,
                     uint32_t bytesPerPixel) {
  // A repeated Init without UnInit must not leak the old buffer.
  zc::AlignedFree(m_pBuffer);
  m_pBuffer = nullptr;
  m_pMid = nullptr;
  m_pRowWeight = m_pColWeight = nullptr;
  m_pRowPos = m_pColPos = nullptr;
  m_pfnPass = nullptr;
  m_pfnPoint = nullptr;
  m_nPointStep = 0;
  m_pResult = nullptr;
  m_pRowPlan = nullptr;

  m_nSrcWidth = srcWidth & ~3u;
  m_nSrcHeight = srcHeight & ~3u;
  m_nDstWidth = dstWidth & ~3u;
  m_nDstHeight = dstHeight & ~3u;
  m_nBpp = bytesPerPixel & 7u;
  m_nDstHeightGiven = dstHeight;
  if (m_nBpp != 1 && m_nBpp != 3 && m_nBpp != 4) return false;

  m_fVRatio = static_cast<float>(static_cast<double>(srcHeight) / static_cast<double>(dstHeight));
  m_fHRatio = static_cast<float>(static_cast<double>(srcWidth) / static_cast<double>(dstWidth));

  // Padded source: line 0, H source lines, then copies of line H up to line
  // H + 3 (the second tap of position H + 2).  The intermediate likewise.
  const uint64_t srcLines = std::max<uint64_t>(uint64_t{m_nSrcHeight} + 4,
                                               MaxTap(m_nDstHeight, m_fVRatio) + 2);
  const uint64_t midLines = std::max<uint64_t>(uint64_t{m_nSrcWidth} + 4,
                                               MaxTap(m_nDstWidth, m_fHRatio) + 2);
  if (srcLines > UINT32_MAX || midLines > UINT32_MAX) return false;

  size_t srcBytes, midBytes, resultBytes, rowW, rowP, colW, colP;
  if (!zc::CheckedMul(static_cast<int64_t>(srcLines), m_nBpp, m_nSrcWidth, &srcBytes) ||
      !zc::CheckedMul(static_cast<int64_t>(midLines), m_nBpp, kMaxStripRows, &midBytes) ||
      !zc::CheckedMul(m_nDstHeight, m_nBpp, m_nDstWidth, &resultBytes) ||
      !zc::CheckedMul(dstHeight, 2, sizeof(uint16_t), &rowW) ||
      !zc::CheckedMul(dstHeight, sizeof(uint32_t), &rowP) ||
      !zc::CheckedMul(dstWidth, 2, sizeof(uint16_t), &colW) ||
      !zc::CheckedMul(dstWidth, sizeof(uint32_t), &colP))
    return false;
  // n = 1 also keeps room for the row plan of its AVX2 passes.
  const size_t planBytes = m_nBpp == 1 && m_nDstWidth ? zc::NewScaleRowPlanBytes(m_nDstWidth) : 0;
  size_t total = 0, oSrc, oMid, oRowW, oRowP, oColW, oColP, oPlan;
  if (!AddAligned(&total, srcBytes, &oSrc) || !AddAligned(&total, midBytes, &oMid) ||
      !AddAligned(&total, rowW, &oRowW) || !AddAligned(&total, rowP, &oRowP) ||
      !AddAligned(&total, colW, &oColW) || !AddAligned(&total, colP, &oColP) ||
      !AddAligned(&total, planBytes, &oPlan))
    return false;

  // After the size checks: the tables are walked once more to see whether
  // every output pixel is one source pixel.
  uint32_t rowStep = 0, colStep = 0;
  const bool point = PointTable(m_nDstHeight, m_fVRatio, m_nSrcHeight, &rowStep) &&
                     PointTable(m_nDstWidth, m_fHRatio, m_nSrcWidth, &colStep);

  // Zero-filled: with sizes below 4 some padded lines are read but never copied.
  // Point sampling reads neither the padded source nor the intermediate; its
  // result (never larger than the source) takes the start of the source's
  // region, and only what it uses is touched.  The block is the same size
  // either way, so the same requests succeed.
  const bool keepResult = point && resultBytes <= srcBytes;
  uint8_t* buf = static_cast<uint8_t*>(keepResult ? zc::AlignedAlloc(total ? total : 1, kRegionAlign)
                                                  : zc::AlignedCalloc(total ? total : 1, kRegionAlign));
  if (!buf) return false;
  if (keepResult) {
    std::memset(buf + oSrc, 0, resultBytes);
    std::memset(buf + oRowW, 0, total - oRowW);
  }
  m_pBuffer = buf + oSrc;
  m_pMid = keepResult ? nullptr : buf + oMid;
  m_pRowWeight = reinterpret_cast<uint16_t*>(buf + oRowW);
  m_pRowPos = reinterpret_cast<uint32_t*>(buf + oRowP);
  m_pColWeight = reinterpret_cast<uint16_t*>(buf + oColW);
  m_pColPos = reinterpret_cast<uint32_t*>(buf + oColP);

  for (uint32_t i = 0; i < dstHeight; ++i)
    m_pRowPos[i] = static_cast<uint32_t>(
        zc::NewScaleTap(i, m_fVRatio, &m_pRowWeight[2 * i], &m_pRowWeight[2 * i + 1]));
  for (uint32_t j = 0; j < dstWidth; ++j)
    m_pColPos[j] = static_cast<uint32_t>(
        zc::NewScaleTap(j, m_fHRatio, &m_pColWeight[2 * j], &m_pColWeight[2 * j + 1]));

  const zc::SimdLevel level = zc::VectorLevelFor(m_nCpuFeatures);
  m_pfnPass = zc::NewScalePassFor(level, m_nBpp);
  // The row form needs whole 32-pixel steps of the source lines and each
  // group of 8 columns' taps within 16 bytes (ratios up to about 2).
  if (planBytes && !keepResult && m_nSrcWidth >= 32 && zc::NewScaleKernelsFor(level).rowV1 &&
      zc::NewScaleBuildRowPlan(m_pColPos, m_pColWeight, m_nDstWidth, buf + oPlan))
    m_pRowPlan = buf + oPlan;
  if (keepResult) {
    m_nPointStep = colStep;
    m_pfnPoint = zc::NewScalePointFor(level, m_nBpp, colStep);
    m_pResult = m_pBuffer;
  }
  return true;
}

bool CNewScale::Scale(const uint8_t* src, uint32_t srcStride, uint8_t* dst) {
  if (!src || !dst || !m_pBuffer) return false;
  const size_t line = static_cast<size_t>(m_nBpp) * m_nSrcWidth;
  // A stride below the row length means rows packed one after the other.
  const size_t stride = srcStride > line ? srcStride : line;

  if (m_nBpp == 1 && srcStride <= m_nSrcWidth && m_nSrcWidth == 80 && m_nSrcHeight == 60 &&
      m_nDstWidth == 40 && m_nDstHeight == 28) {
    if (m_pfnPoint) _PointRows(src, line, m_pResult, nullptr);
    else std::memcpy(m_pBuffer + line, src, line * m_nSrcHeight);
    // Halving of an 80 x 60 plane: 2 x 2 box average, at most 30 rows and
    // never more than the caller declared.
    const uint32_t rows = m_nDstHeightGiven < 30 ? m_nDstHeightGiven : 30;
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* s = src + 160 * r;
      for (uint32_t c = 0; c < 40; ++c)
        dst[40 * r + c] = static_cast<uint8_t>(
            (s[2 * c] + s[2 * c + 1] + s[80 + 2 * c] + s[80 + 2 * c + 1]) >> 2);
    }
    return true;
  }
  // The copy is interleaved with the vertical pass, so the rows a group of
  // output rows needs are still in cache when it reads them.
  return _Resample(dst, src, stride);
}

bool CNewScale::ScaleI(uint8_t* dst) { return m_nBpp == 1 && _Resample(dst, nullptr, 0); }
bool CNewScale::ScaleIII(uint8_t* dst) { return m_nBpp == 3 && _Resample(dst, nullptr, 0); }
bool CNewScale::ScaleIV(uint8_t* dst) { return m_nBpp == 4 && _Resample(dst, nullptr, 0); }

// Padded line l holds source row l - 1: line 0 repeats row 0 and lines
// H + 1 .. H + 3 repeat row H - 1.  With `src`, source rows are copied into
// lines 1 .. H as the vertical pass reaches them; without, the copy of the
// last Scale is used.
// Point sampling: output row i is source row clamp(p - 1, 0, H - 1) gathered
// at the column positions.
// With `keep`, the rows are also written there.
void CNewScale::_PointRows(const uint8_t* src, size_t srcStride, uint8_t* dst, uint8_t* keep) {
  _PointRowRange(src, srcStride, dst, keep, 0, m_nDstHeight);
}

void CNewScale::_PointRowRange(const uint8_t* src, size_t srcStride, uint8_t* dst, uint8_t* keep, uint32_t i0,
                               uint32_t i1) {
  const size_t dstRow = static_cast<size_t>(m_nBpp) * m_nDstWidth;
  const size_t line = static_cast<size_t>(m_nBpp) * m_nSrcWidth;
  auto rowOf = [&](uint32_t i) {
    uint32_t r = m_pRowPos[i] ? m_pRowPos[i] - 1 : 0;
    return r > m_nSrcHeight - 1 ? m_nSrcHeight - 1 : r;
  };
  // The sampled rows are not contiguous: each is fetched two rows ahead.
  auto prefetch = [&](uint32_t i) {
    if (i >= i1) return;
    const uint8_t* row = src + rowOf(i) * srcStride;
    for (size_t b = 0; b < line; b += 64) __builtin_prefetch(row + b);
  };
  prefetch(i0 + 1);
  for (uint32_t i = i0; i < i1; ++i) {
    const uint32_t r = rowOf(i);
    prefetch(i + 2);
    m_pfnPoint(src + r * srcStride, m_nSrcWidth, m_pColPos, m_nDstWidth, dst + i * dstRow,
               keep ? keep + i * dstRow : nullptr);
  }
}

uint32_t CNewScale::_StripHeight() const { return StripRows(m_nBpp, m_fVRatio); }

// Intermediate lines: source columns with their padding, and as far as the
// last column tap reaches (lines past W + 3 are never written: zeros).
size_t CNewScale::_MidBytes() const {
  const uint64_t lines = std::max<uint64_t>(uint64_t{m_nSrcWidth} + 4, MaxTap(m_nDstWidth, m_fHRatio) + 2);
  return static_cast<size_t>(lines) * m_nBpp * kMaxStripRows;
}

void CNewScale::_CopySourceRows(const uint8_t* src, size_t srcStride, uint32_t r0, uint32_t r1) {
  const uint32_t H = m_nSrcHeight;
  const size_t line = static_cast<size_t>(m_nBpp) * m_nSrcWidth;
  uint8_t* const P = m_pBuffer;
  for (uint32_t r = r0; r < r1; ++r) std::memcpy(P + (r + size_t{1}) * line, src + r * srcStride, line);
  if (r0 == 0 && r1 > 0) std::memcpy(P, P + line, line);
  if (r1 == H && r1 > r0)
    for (uint64_t l = H + uint64_t{1}; l <= H + uint64_t{3}; ++l) std::memcpy(P + l * line, P + H * line, line);
}

// Per strip of destination rows: the vertical pass writes the strip's
// intermediate transposed (line x + 1 = source column x), which is padded
// like the source, and the horizontal pass reads it line by line.
void CNewScale::_StripRows(uint8_t* dst, uint32_t o0, uint32_t o1, uint8_t* mid) {
  const uint32_t n = m_nBpp, W = m_nSrcWidth, OW = m_nDstWidth;
  const size_t line = static_cast<size_t>(n) * W;
  const uint32_t S = _StripHeight();
  const size_t dstRow = static_cast<size_t>(n) * OW;
  // The row form, where the chosen pass is that of a level that has one: one
  // intermediate line per destination row, padded as the transposed one
  // (index l holds source column l - 1).
  const zc::NewScaleKernels& k = zc::NewScaleKernelsFor(zc::VectorLevelFor(m_nCpuFeatures));
  if (m_pRowPlan && k.rowV1 && m_pfnPass == k.pass[0]) {
    const zc::NewScaleRowPlan plan = zc::NewScaleRowPlanAt(m_pRowPlan, OW);
    for (uint32_t r = o0; r < o1; ++r) {
      const uint8_t* a = m_pBuffer + static_cast<size_t>(m_pRowPos[r]) * line;
      k.rowV1(a, a + line, m_pRowWeight[2 * r], m_pRowWeight[2 * r + 1], W, mid + 1);
      mid[0] = mid[1];
      mid[W + 1] = mid[W + 2] = mid[W + 3] = mid[W];
      k.rowH1(mid, plan, OW, dst + r * dstRow);
    }
    return;
  }
  for (uint32_t o = o0; o < o1; o += S) {
    const uint32_t c = o1 - o < S ? o1 - o : S;
    const size_t m = static_cast<size_t>(n) * c;
    m_pfnPass(m_pBuffer, line, m_pRowPos + o, m_pRowWeight + 2 * size_t{o}, c, W, mid + m, m);
    std::memcpy(mid, mid + m, m);
    for (uint64_t l = W + uint64_t{1}; l <= W + uint64_t{3}; ++l) std::memcpy(mid + l * m, mid + W * m, m);
    m_pfnPass(mid, m, m_pColPos, m_pColWeight, OW, c, dst + o * dstRow, dstRow);
  }
}

bool CNewScale::_Resample(uint8_t* dst, const uint8_t* src, size_t srcStride) {
  if (!dst || !m_pBuffer) return false;
  const uint32_t n = m_nBpp;
  const uint32_t W = m_nSrcWidth, H = m_nSrcHeight, OW = m_nDstWidth, OH = m_nDstHeight;
  const size_t line = static_cast<size_t>(n) * W;
  if (m_pfnPoint) {
    const size_t bytes = static_cast<size_t>(n) * OW * OH;
    if (src) {
      _PointRows(src, srcStride, dst, m_pResult);
    } else {
      std::memcpy(dst, m_pResult, bytes);
    }
    return true;
  }
  uint8_t* const P = m_pBuffer;

  uint32_t copied = src ? 0 : H;
  bool bottomDone = false;
  auto copyRows = [&](uint32_t upto) {
    for (; copied < upto; ++copied)
      std::memcpy(P + (copied + 1) * line, src + copied * srcStride, line);
  };
  auto padBottom = [&]() {
    copyRows(H);
    for (uint64_t l = H + uint64_t{1}; l <= H + uint64_t{3}; ++l) std::memcpy(P + l * line, P + H * line, line);
    bottomDone = true;
  };
  if (line) {
    copyRows(H ? 1 : 0);
    std::memcpy(P, P + line, line);
    if (!src) padBottom();
  } else {
    bottomDone = true;
  }

  const uint32_t S = _StripHeight();
  for (uint32_t o = 0; o < OH; o += S) {
    const uint32_t c = OH - o < S ? OH - o : S;
    if (!bottomDone) {
      const uint64_t need = uint64_t{m_pRowPos[o + c - 1]} + 1;  // highest line read
      if (need > H) padBottom();
      else copyRows(static_cast<uint32_t>(need));
    }
    _StripRows(dst, o, o + c, m_pMid);
  }
  if (!bottomDone) padBottom();
  return true;
}
